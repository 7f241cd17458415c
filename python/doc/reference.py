"""Writes the module's page of the HTML reference, from its docstrings:
pydoc's page, naming the package's file without the build folder's path.
The page sits beside Doxygen's index.html, to which its "index" link goes;
it links only within itself: pydoc's links to the pages of other modules
(builtins, the package's own parts), which the reference does not have,
are left as their text.

Usage: reference.py OUT.html (with the package on PYTHONPATH)"""
import pydoc
import re
import sys

import zelcomputeritem

ELSEWHERE = re.compile(r'<a href="(?!#|index\.html"|https://)[^"]*">(.*?)</a>', re.S)


class Page(pydoc.HTMLDoc):
    def filelink(self, url, path):
        return "zelcomputeritem/__init__.py"

    def heading(self, title, extras=""):
        extras = extras.replace('<a href=".">index</a>', '<a href="index.html">the reference\'s index</a>')
        return super().heading(title, extras)

    def classlink(self, object, modname):
        if getattr(object, "__module__", None) == "zelcomputeritem":
            return f'<a href="#{object.__name__}">{pydoc.classname(object, modname)}</a>'
        return super().classlink(object, modname)


page = Page()
text = page.page(pydoc.describe(zelcomputeritem), page.document(zelcomputeritem, "zelcomputeritem"))
with open(sys.argv[1], "w", encoding="utf-8") as out:
    out.write(ELSEWHERE.sub(r"\1", text))
