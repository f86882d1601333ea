#!/usr/bin/env python3
"""The page's two forms, made after the player is linked.

  pack_site.py site SOURCE_DIR SITE_DIR [BASE_URL]
      copies the page's files into the site; with BASE_URL the addresses
      of the preview picture in its <head> become absolute, as the sites
      that show shared links want them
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


def main(argv):
    if len(argv) in (4, 5) and argv[1] == "site":
        copy_site(Path(argv[2]), Path(argv[3]), argv[4] if len(argv) == 5 else "")
    elif len(argv) == 4 and argv[1] == "single":
        single_page(Path(argv[2]), Path(argv[3]))
    else:
        sys.exit(__doc__)


if __name__ == "__main__":
    main(sys.argv)
