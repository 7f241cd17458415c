"""Writes the module's page of the HTML reference, from its docstrings:
pydoc's page, naming the package's file without the build folder's path.

Usage: reference.py OUT.html (with the package on PYTHONPATH)"""
import pydoc
import sys

import zelcomputeritem


class Page(pydoc.HTMLDoc):
    def filelink(self, url, path):
        return "zelcomputeritem/__init__.py"


page = Page()
with open(sys.argv[1], "w", encoding="utf-8") as out:
    out.write(page.page(pydoc.describe(zelcomputeritem), page.document(zelcomputeritem, "zelcomputeritem")))
