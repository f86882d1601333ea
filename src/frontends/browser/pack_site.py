#!/usr/bin/env python3
"""The page's two forms, made after the player is linked and the pictures
are drawn.

  pack_site.py site SOURCE_DIR SITE_DIR [BASE_URL]
      copies the page's files into the site, with the page's stylesheets
      and pictures (the poster) inlined, so that its first bytes paint;
      with BASE_URL the page names its own address (og:url, the canonical
      link) and the addresses of the pictures in its <head> become
      absolute, as the sites that show shared links want them; without it
      the page names no address of its own. Then the service worker gets
      the site's files and a digest of them, its cache's name
  pack_site.py doc MARKDOWN SITE_DIR
      renders a document of docs/ as a page of the site (how-it-is-drawn.md
      becomes how-it-is-drawn.html), with the pictures it shows beside it
  pack_site.py single SITE_DIR OUT_HTML
      writes the whole site as one page: every script, stylesheet and icon
      the page loads from the site inlined, player.wasm inside it (raw
      deflate in base64), so that it plays opened from the disk, where a
      browser fetches nothing; with no manifest nor service worker, and
      with no preview picture but an absolute one
"""
import base64
import hashlib
import html
import json
import re
import shutil
import sys
import zlib
from pathlib import Path
from urllib.parse import urljoin, urlsplit

PREVIEW_TAGS = re.compile(
    r'(<meta\s+(?:property="og:image"|name="twitter:image")\s+content=")([^"]*)(")')
OWN_ADDRESS = re.compile(r'<meta\s+property="og:url"\s+content="">|<link\s+rel="canonical"\s+href="">')
PREVIEW_LINES = re.compile(r'\n<meta\s+(?:property="og:image[^"]*"|name="twitter:image[^"]*")[^>]*>')
SCRIPT = re.compile(r'<script\b([^>]*)\bsrc="([^"]+)"([^>]*)>\s*</script>')
STYLESHEET = re.compile(r'<link\b(?=[^>]*\brel="stylesheet")[^>]*\bhref="([^"]+)"[^>]*>')
ICON = re.compile(r'(<link\b(?=[^>]*\brel="(?:icon|apple-touch-icon)")[^>]*\bhref=")([^"]+)(")')
MANIFEST = re.compile(r'\n?<link\b[^>]*\brel="manifest"[^>]*>')
IMAGE = re.compile(r'(<img\b[^>]*\bsrc=")([^"]+)(")')
ATTRIBUTE = re.compile(r'\s(\w[\w-]*)(?:="[^"]*")?')
SERVICE_WORKER = "sw.js"


def fail(message):
    sys.exit(f"pack_site: {message}")


def local_file(site, address):
    parts = urlsplit(address)
    if parts.scheme or parts.netloc or address.startswith("/"):
        fail(f"the page loads {address} from elsewhere; one file cannot hold it")
    path = site / parts.path
    if not path.is_file():
        fail(f"the page loads {address}, which the site does not have")
    return path


def data_address(path):
    return "data:image/png;base64," + base64.b64encode(path.read_bytes()).decode("ascii")


def inline_text(path, closing):
    text = path.read_text(encoding="utf-8")
    # Inside the element, its closing tag would end it early.
    if closing in text.lower():
        fail(f"{path.name} holds '{closing}' and cannot be inlined")
    return text


def inline_stylesheets(page, folder):
    return STYLESHEET.sub(
        lambda m: f"<style>\n{inline_text(local_file(folder, m[1]), '</style')}\n</style>", page)


def page_of_site(text, source, site, base_url):
    inlined = set()

    def stylesheet(match):
        inlined.add(local_file(source, match[1]).name)
        return inline_stylesheets(match[0], source)

    def image(match):
        path = local_file(site, match[2])
        inlined.add(path.name)
        return match[1] + data_address(path) + match[3]

    text = STYLESHEET.sub(stylesheet, text)
    text = IMAGE.sub(image, text)
    if base_url:
        text = PREVIEW_TAGS.sub(
            lambda m: m[1] + html.escape(urljoin(base_url, html.unescape(m[2]))) + m[3], text)
        address = html.escape(base_url)
        text = text.replace('<meta property="og:url" content="">',
                            f'<meta property="og:url" content="{address}">')
        text = text.replace('<link rel="canonical" href="">', f'<link rel="canonical" href="{address}">')
    else:
        text = OWN_ADDRESS.sub("", text).replace("\n\n", "\n")
    return text, inlined


def copy_site(source, site, base_url):
    site.mkdir(parents=True, exist_ok=True)
    inlined = set()
    for item in sorted(source.iterdir()):
        if item.suffix == ".html":
            text, used = page_of_site(item.read_text(encoding="utf-8"), source, site, base_url)
            inlined |= used
            (site / item.name).write_text(text, encoding="utf-8")
    # What the page holds inline is not served beside it.
    for item in sorted(source.iterdir()):
        if item.is_file() and item.suffix != ".html" and item.name not in inlined:
            shutil.copyfile(item, site / item.name)
    keep_offline(site)


def keep_offline(site):
    """The service worker's list of the site's files and its cache's name,
    a digest of their bytes: a new build is a new cache."""
    files = sorted(p.name for p in site.iterdir()
                   if p.is_file() and p.name != SERVICE_WORKER and not p.name.startswith("."))
    digest = hashlib.sha256()
    for name in files:
        digest.update(name.encode() + b"\0" + (site / name).read_bytes())
    worker = site / SERVICE_WORKER
    text = worker.read_text(encoding="utf-8")
    text, builds = re.subn(r'^const build = "[^"]*";$', f'const build = "{digest.hexdigest()[:16]}";',
                           text, flags=re.M)
    text, lists = re.subn(r'^const files = \[[^\]]*\];$',
                          f'const files = {json.dumps(["./"] + files)};', text, flags=re.M)
    if builds != 1 or lists != 1:
        fail(f"{SERVICE_WORKER} has no line 'const build = ...;' or 'const files = [...];'")
    worker.write_text(text, encoding="utf-8")


def single_page(site, out):
    page = (site / "index.html").read_text(encoding="utf-8")
    wasm = site / "player.wasm"
    # The page compiles the player from Module.playerDeflated when it is
    # there, and fetches nothing. Set right before player.js runs, after the
    # page's own script has made Module.
    packer = zlib.compressobj(9, zlib.DEFLATED, -15)
    deflated = packer.compress(wasm.read_bytes()) + packer.flush()
    encoded = base64.b64encode(deflated).decode("ascii")
    binary = f'<script>Module.playerDeflated = "{encoded}";</script>\n'
    deferred = []
    later = []
    players = []

    def script(match):
        attributes = set(ATTRIBUTE.findall(match[1] + match[3]))
        path = local_file(site, match[2])
        if path.name == "player.js":
            players.append(path)
        kind = ' type="module"' if "module" in match[0] else ""
        element = (binary if path.name == "player.js" else "") + \
            f"<script{kind}>\n{inline_text(path, '</script')}\n</script>"
        # Inline scripts run where they stand: those the page lets wait for
        # the document go to its end, the deferred ones in their order and
        # then the async ones, which a browser runs once they have come.
        if "defer" in attributes:
            deferred.append(element)
            return ""
        if "async" in attributes:
            later.append(element)
            return ""
        return element

    page = inline_stylesheets(page, site)
    page = SCRIPT.sub(script, page)
    page = ICON.sub(lambda m: m[1] + data_address(local_file(site, m[2])) + m[3], page)
    # Opened from the disk there is nothing to install or keep.
    page = MANIFEST.sub("", page)
    # A picture's address that is not absolute means nothing in a file
    # passed on by itself: a shared link shows no picture rather than a
    # broken one.
    preview = re.search(r'<meta\s+property="og:image"\s+content="([^"]*)"', page)
    if preview and not urlsplit(html.unescape(preview[1])).scheme:
        page = PREVIEW_LINES.sub("", page)
        page = page.replace('<meta name="twitter:card" content="summary_large_image">',
                            '<meta name="twitter:card" content="summary">')
    if len(players) != 1:
        fail("the page must load player.js once")
    if "</body>" not in page:
        fail("index.html has no </body>")
    page = page.replace("</body>", "\n".join(deferred + later) + "\n</body>", 1)
    out.write_text(page, encoding="utf-8")


DOC_PAGE = """<!doctype html>
<html lang="en">
<head>
<meta charset="utf-8">
<meta name="viewport" content="width=device-width, initial-scale=1">
<title>{title} · codedemo</title>
<style>
  body {{ max-width: 62em; margin: 0 auto; padding: 1em; font: 16px/1.5 sans-serif;
         color: #e6e6e6; background: #101010; }}
  a {{ color: #9fc8ff; }}
  img {{ max-width: 100%; image-rendering: pixelated; }}
  code, pre {{ font-family: monospace; background: #222; }}
  pre {{ padding: 0.5em; overflow-x: auto; }}
</style>
</head>
<body>
<p><a href="./">Back to the demo</a></p>
{body}
</body>
</html>
"""


def render_doc(markdown_path, site):
    # Debian's python3-markdown; the page is built only where it is there.
    import markdown

    text = markdown_path.read_text(encoding="utf-8")
    title = next((line[2:].strip() for line in text.splitlines() if line.startswith("# ")),
                 markdown_path.stem)
    body = markdown.markdown(text, extensions=["extra"], output_format="html")
    (site / (markdown_path.stem + ".html")).write_text(
        DOC_PAGE.format(title=html.escape(title), body=body), encoding="utf-8")
    pictures = markdown_path.parent / markdown_path.stem
    if pictures.is_dir():
        (site / pictures.name).mkdir(parents=True, exist_ok=True)
        for picture in sorted(pictures.iterdir()):
            shutil.copyfile(picture, site / pictures.name / picture.name)


def main(argv):
    if len(argv) in (4, 5) and argv[1] == "site":
        copy_site(Path(argv[2]), Path(argv[3]), argv[4] if len(argv) == 5 else "")
    elif len(argv) == 4 and argv[1] == "doc":
        render_doc(Path(argv[2]), Path(argv[3]))
    elif len(argv) == 4 and argv[1] == "single":
        single_page(Path(argv[2]), Path(argv[3]))
    else:
        sys.exit(__doc__)


if __name__ == "__main__":
    main(sys.argv)
