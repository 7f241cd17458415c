"""The module's page of the HTML reference: every link leads somewhere,
within the page or to the reference's index beside it."""
import html.parser
import pathlib
import subprocess
import sys

from conftest import SOURCE


class Links(html.parser.HTMLParser):
    def __init__(self):
        super().__init__()
        self.hrefs = []
        self.anchors = set()

    def handle_starttag(self, tag, attrs):
        attrs = dict(attrs)
        if tag == "a" and "href" in attrs:
            self.hrefs.append(attrs["href"])
        for key in ("name", "id"):
            if key in attrs:
                self.anchors.add(attrs[key])


def test_every_link_of_the_python_page_leads_somewhere(tmp_path):
    page = tmp_path / "zelcomputeritem-python.html"
    subprocess.run([sys.executable, str(SOURCE / "python" / "doc" / "reference.py"), str(page)], check=True)
    links = Links()
    links.feed(page.read_text(encoding="utf-8"))
    assert "index.html" in links.hrefs, "no link back to the reference's index"
    broken = [
        href for href in links.hrefs
        if not (href == "index.html" or href.startswith("https://")
                or (href.startswith("#") and href[1:] in links.anchors))
    ]
    assert broken == []
    assert {"#ComputerList", "#FlatImage", "#-read"} <= set(links.hrefs)
