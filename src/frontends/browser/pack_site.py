#!/usr/bin/env python3
"""The page's two forms, made after the player is linked.

  pack_site.py site SOURCE_DIR SITE_DIR [BASE_URL]
      copies the page's files into the site; with BASE_URL the addresses
      of the preview picture in its <head> become absolute, as the sites
      that show shared links want them
  pack_site.py doc MARKDOWN SITE_DIR
      renders a document of docs/ as a page of the site (how-it-is-drawn.md
      becomes how-it-is-drawn.html), with the pictures it shows beside it
  pack_site.py single SITE_DIR OUT_HTML
      writes the whole site as one page: every script and stylesheet the
      page loads from the site inlined, player.wasm inside it (in
      base64), so that it plays opened from the disk, where a browser
      fetches nothing
"""
import base64
import html
import re
import shutil
import sys
from pathlib import Path
from urllib.parse import urljoin, urlsplit

PREVIEW_TAGS = re.compile(
    r'(<meta\s+(?:property="og:image"|name="twitter:image")\s+content=")([^"]*)(")')
SCRIPT = re.compile(r'<script\b([^>]*)\bsrc="([^"]+)"([^>]*)>\s*</script>')
STYLESHEET = re.compile(r'<link\b(?=[^>]*\brel="stylesheet")[^>]*\bhref="([^"]+)"[^>]*>')
ATTRIBUTE = re.compile(r'\s(\w[\w-]*)(?:="[^"]*")?')


def fail(message):
    sys.exit(f"pack_site: {message}")


def copy_site(source, site, base_url):
    site.mkdir(parents=True, exist_ok=True)
    for item in sorted(source.iterdir()):
        if item.suffix == ".html":
            text = item.read_text(encoding="utf-8")
            if base_url:
                text = PREVIEW_TAGS.sub(
                    lambda m: m[1] + html.escape(urljoin(base_url, html.unescape(m[2]))) + m[3], text)
            (site / item.name).write_text(text, encoding="utf-8")
        elif item.is_file():
            shutil.copyfile(item, site / item.name)


def local_file(site, address):
    parts = urlsplit(address)
    if parts.scheme or parts.netloc or address.startswith("/"):
        fail(f"the page loads {address} from elsewhere; one file cannot hold it")
    path = site / parts.path
    if not path.is_file():
        fail(f"the page loads {address}, which the site does not have")
    return path


def inline_text(path, closing):
    text = path.read_text(encoding="utf-8")
    # Inside the element, its closing tag would end it early.
    if closing in text.lower():
        fail(f"{path.name} holds '{closing}' and cannot be inlined")
    return text


def single_page(site, out):
    page = (site / "index.html").read_text(encoding="utf-8")
    wasm = site / "player.wasm"
    # The page compiles the player from Module.playerBase64 when it is
    # there, and fetches nothing. Set right before player.js runs, after the
    # page's own script has made Module.
    encoded = base64.b64encode(wasm.read_bytes()).decode("ascii")
    binary = f'<script>Module.playerBase64 = "{encoded}";</script>\n'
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

    def stylesheet(match):
        return f"<style>\n{inline_text(local_file(site, match[1]), '</style')}\n</style>"

    page = STYLESHEET.sub(stylesheet, page)
    page = SCRIPT.sub(script, page)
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
