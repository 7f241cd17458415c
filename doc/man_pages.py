#!/usr/bin/env python3
"""Writes the section 3 manual from Doxygen's XML of the C headers: one
page per function (NAME, SYNOPSIS, DESCRIPTION, RETURN VALUE, ERRORS,
NOTES, EXAMPLES, SEE ALSO) and the overview zelcomputeritem(3).

Doxygen's own man output gives one page per header with the functions
inside it, and per-function links to that page; man users expect a page
per function in the usual sections, so the pages are laid out here and
the text comes, unchanged, from the headers' comments.

Warns, naming the place (fails with --warnings-as-errors), when an exported name (the .def files) has no
documented function, or a function lacks a summary, a parameter's
description, its result or its errors."""
import argparse
import os
import re
import sys
import xml.etree.ElementTree as ET

HEADERS = ["ZelComputerItem.h", "ZelCommon.h", "ZelPlatform.h"]
# What each header's functions link with, beyond the C library.
LINK = {
    "ZelComputerItem.h": "ZelComputerItem",
    "ZelCommon.h": "ZelCommon",
    "ZelPlatform.h": "ZelPlatform",
}
SECTION_OF_PAR = {"Errors": "ERRORS", "Example": "EXAMPLES"}
FAILURES = []


def fail(where, message):
    FAILURES.append(f"{where}: {message}")


# ---- roff text --------------------------------------------------------

def escape(text, code=False):
    text = text.replace("\\", "\\e")
    if code:
        text = text.replace("-", "\\-").replace("'", "\\(aq").replace("`", "\\(ga")
        text = text.replace("^", "\\(ha").replace("~", "\\(ti")
    return text


def fix_lines(roff):
    """Joins the pieces into lines that roff reads as text: no line starts
    with a dot or quote that would make it a request, no blank lines."""
    out = []
    example = False
    for line in roff.split("\n"):
        if line.startswith(".EX"):
            example = True
        elif line.startswith(".EE"):
            example = False
        line = line.rstrip()
        if not line.strip():
            continue
        if not example:
            line = line.lstrip()
        if line.startswith("'") or (line.startswith(".") and not re.match(r"^\.[A-Za-z]", line)):
            line = "\\&" + line
        out.append(line)
    return "\n".join(out) + "\n"


class Renderer:
    """Doxygen's description markup to roff. Sections that have a page
    section of their own (return, errors, notes, examples, see also) are
    collected apart from the running text."""

    def __init__(self, pages):
        self.pages = pages
        self.sections = {}
        self.subsections = {}
        self.refs = []
        self.params = []
        self.depth = 0
        self.names = (re.compile(r"\b(" + "|".join(sorted(pages, key=len, reverse=True)) + r")\b")
                      if pages else None)

    def text(self, text, code=False):
        """Plain text; in prose, the names of functions with a page are set
        in bold and go to SEE ALSO, as Doxygen's links do."""
        text = escape(text, code)
        if code or not text:
            return text

        def named(match):
            if match.group(1) not in self.refs:
                self.refs.append(match.group(1))
            return "\\fB\\%" + match.group(1) + "\\fP"
        return self.names.sub(named, text) if self.names else text

    def inline(self, node, code=False):
        parts = [self.text(node.text or "", code)]
        for child in node:
            parts.append(self.element(child, code))
            parts.append(self.text(child.tail or "", code))
        return "".join(parts)

    def element(self, node, code=False):
        tag = node.tag
        if tag == "ref":
            name = "".join(node.itertext())
            target = re.sub(r"\(\)$", "", name)
            if target in self.pages and target not in self.refs:
                self.refs.append(target)
            return "\\fB\\%" + escape(name, code) + "\\fP"
        if tag in ("computeroutput", "bold"):
            return "\\fB\\%" + self.inline(node, True) + "\\fP"
        if tag == "emphasis":
            return "\\fI" + self.inline(node, code) + "\\fP"
        if tag == "linebreak":
            return "\n.br\n"
        if tag == "sp":
            return " "
        if tag == "ulink":
            return self.inline(node, code)
        if tag in ("para", "itemizedlist", "orderedlist", "programlisting",
                   "simplesect", "parameterlist"):
            return "\n" + self.block(node) + "\n"
        return self.inline(node, code)

    def block(self, node):
        """A block element inside running text."""
        tag = node.tag
        if tag == "para":
            return self.para(node)
        if tag in ("itemizedlist", "orderedlist"):
            lines = [".RS 2"] if self.depth else []
            self.depth += 1
            for number, item in enumerate(node.findall("listitem"), 1):
                mark = "\\(bu" if tag == "itemizedlist" else f"{number}."
                lines.append(f".IP {mark} 4")
                first = True
                for para in item:
                    text = self.block(para)
                    if not first:
                        lines.append(".IP \"\" 4")
                    lines.append(text)
                    first = False
            self.depth -= 1
            if self.depth:
                lines.append(".RE")
            else:
                lines.append(".PP")
            return "\n".join(lines)
        if tag == "programlisting":
            return self.listing(node)
        if tag == "simplesect":
            return self.simplesect(node) or ""
        if tag == "parameterlist":
            self.parameters(node)
            return ""
        return self.inline(node)

    def para(self, node):
        """A paragraph: its text, with the block elements Doxygen nests in
        paragraphs (lists, listings, sections) taken out in order."""
        out = []
        text = [self.text(node.text or "")]
        for child in node:
            if child.tag in ("itemizedlist", "orderedlist", "programlisting",
                             "simplesect", "parameterlist"):
                out.append("".join(text))
                text = []
                out.append(self.block(child))
                text.append(self.text(child.tail or ""))
            else:
                text.append(self.element(child))
                text.append(self.text(child.tail or ""))
        out.append("".join(text))
        return "\n".join(part.strip() for part in out if part.strip())

    def listing(self, node):
        lines = []
        for codeline in node.findall("codeline"):
            lines.append(self.inline_code(codeline))
        while lines and not lines[-1].strip():
            lines.pop()
        body = "\n".join(line if line.strip() else "\\&" for line in lines)
        return ".PP\n.in +4n\n.EX\n" + body + "\n.EE\n.in\n.PP"

    def inline_code(self, node):
        parts = [escape(node.text or "", True)]
        for child in node:
            if child.tag == "sp":
                parts.append(" ")
            else:
                parts.append(self.inline_code(child))
            parts.append(escape(child.tail or "", True))
        return "".join(parts)

    def simplesect(self, node):
        kind = node.get("kind")
        if kind == "par":
            title = node.findtext("title") or ""
            section = SECTION_OF_PAR.get(title)
            body = "\n.PP\n".join(self.block(para) for para in node.findall("para"))
            if section:
                self.add(section, body)
                return ""
            # Any other titled paragraph stays where it stands.
            self.subsections[title] = body
            return f".SS {escape(title)}\n{body}\n.PP"
        section = {"return": "RETURN VALUE", "note": "NOTES", "see": "SEE ALSO"}.get(kind)
        body = "\n.PP\n".join(self.block(para) for para in node.findall("para"))
        self.add(section or "DESCRIPTION", body)
        return ""

    def parameters(self, node):
        lines = [".SS Arguments"]
        for item in node.findall("parameteritem"):
            names = ", ".join(n.text or "" for n in item.iter("parametername"))
            lines.append(f".TP\n\\fI{escape(names)}\\fP")
            lines.append("\n".join(self.block(p) for p in item.find("parameterdescription")))
        self.params += [n.text for n in node.iter("parametername")]
        self.add("DESCRIPTION", "\n".join(lines))

    def add(self, section, text):
        self.sections.setdefault(section, []).append(text)

    def description(self, node, between=".PP"):
        """The running text of a description, its own sections set apart."""
        if node is None:
            return ""
        return f"\n{between}\n".join(t for t in (self.block(p) for p in node) if t.strip())


def plain(node):
    return re.sub(r"\s+", " ", "".join(node.itertext())).strip() if node is not None else ""


# ---- reading the XML -----------------------------------------------------

def load(xml_dir):
    files = {}
    structs = {}
    for name in os.listdir(xml_dir):
        if not name.endswith(".xml") or name == "index.xml":
            continue
        root = ET.parse(os.path.join(xml_dir, name)).getroot()
        for compound in root.findall("compounddef"):
            if compound.get("kind") == "file":
                files[compound.findtext("compoundname")] = compound
            elif compound.get("kind") == "struct":
                structs[compound.findtext("compoundname")] = compound
    return files, structs


def members(compound, kind):
    """(member, group description) pairs of one kind, in header order."""
    found = []
    for section in compound.findall("sectiondef"):
        group = section.find("description") if section.get("kind") == "user-defined" else None
        for member in section.findall("memberdef"):
            if member.get("kind") == kind:
                found.append((member, group))
    found.sort(key=lambda pair: int(pair[0].find("location").get("line")))
    return found


# ---- pages -----------------------------------------------------------------

class Manual:
    def __init__(self, args):
        self.args = args
        self.files, self.structs = load(args.xml)
        self.functions = {}
        for header in HEADERS:
            if header not in self.files:
                fail(header, "not in Doxygen's XML")
                continue
            for member, group in members(self.files[header], "function"):
                self.functions[member.findtext("name")] = (header, member, group)

    def heading(self, title):
        # Names and code are not hyphenated; lines are not stretched.
        return (f'.TH {title} 3 {self.args.date} "ZelComputerItem {self.args.version}" '
                '"ZelComputerItem Manual"\n.nh\n.ad l\n')

    def synopsis_line(self, member):
        """The prototype with the type in bold and the names in italics."""
        name = member.findtext("name")
        pieces = []
        text = plain(member.find("type")) + ("" if plain(member.find("type")).endswith("*") else " ")
        text += name + "("
        params = member.findall("param")
        if len(params) == 1 and plain(params[0].find("type")) == "void" and params[0].find("declname") is None:
            return f'.B "{text}void);"'
        for index, param in enumerate(params):
            kind = plain(param.find("type"))
            text += kind + ("" if kind.endswith("*") else " ")
            pieces.append(f'"{text}"')
            pieces.append(param.findtext("declname"))
            text = ", " if index + 1 < len(params) else ""
        pieces.append(f'"{text});"')
        return ".BI " + " ".join(pieces)

    def link_text(self, header):
        library = LINK[header]
        if header == "ZelPlatform.h":
            return ("Off Windows: link with \\fB\\-l" + library + "\\fP; on Windows these are "
                    "the system's, from \\fB<windows.h>\\fP and \\fBkernel32\\fP.")
        return ("Link with \\fB\\-l" + library + "\\fP, or with what "
                "\\fBpkg\\-config \\-\\-cflags \\-\\-libs zelcomputeritem\\fP gives, or, in CMake, "
                "with the target \\fBZelComputerItem::ZelComputerItem\\fP.")

    def function_page(self, name):
        header, member, group = self.functions[name]
        where = f"{header}:{member.find('location').get('line')}: {name}"
        render = Renderer(self.functions)
        brief = plain(member.find("briefdescription")).rstrip(".")
        if not brief:
            fail(where, "no @brief summary")
        description = render.description(member.find("detaileddescription"))
        if not description.strip():
            fail(where, "no description")
        documented = set(render.params)
        for param in member.findall("param"):
            declname = param.findtext("declname")
            if declname and declname not in documented:
                fail(where, f"parameter {declname} is not documented (@param)")
        if plain(member.find("type")) != "void" and "RETURN VALUE" not in render.sections:
            fail(where, "no @return")
        if "ERRORS" not in render.sections:
            fail(where, "no @errors")
        group_render = Renderer(self.functions)
        group_text = group_render.description(group) if group is not None else ""

        page = [self.heading(name), ".SH NAME\n", f"{name} \\- {escape(brief)}\n",
                ".SH SYNOPSIS\n.nf\n", f".B #include <{header}>\n.PP\n",
                self.synopsis_line(member), "\n.fi\n.PP\n", self.link_text(header), "\n",
                ".SH DESCRIPTION\n", description, "\n"]
        if group_text:
            page += [".PP\n", group_text, "\n"]
        for extra in render.sections.get("DESCRIPTION", []):
            page += [extra, "\n"]
        for section in ("RETURN VALUE", "ERRORS", "NOTES", "EXAMPLES"):
            if section in render.sections:
                page += [f".SH {section}\n", "\n.PP\n".join(render.sections[section]), "\n"]
        # The pages it names, then the others of its group (or, outside
        # ZelComputerItem.h, of its header).
        related = render.refs + group_render.refs + [
            other for other, (owner, _, other_group) in self.functions.items()
            if (group is not None and other_group is group)
            or (group is None and owner == header and header != "ZelComputerItem.h")]
        see = ["zelcomputeritem(3)"]
        for ref in related:
            if ref != name and f"{ref}(3)" not in see:
                see.append(f"{ref}(3)")
        page += [".SH SEE ALSO\n", ",\n".join(f".BR \\%{s.replace('(', ' (')}" for s in see), "\n"]
        return fix_lines("".join(page))

    def records(self, render):
        out = []
        for name in ("ZelComputerItem", "ZelComputerList"):
            struct = self.structs[name]
            fields = [m for m, _ in members(struct, "variable")]
            code = [f"typedef struct {name} {{"]
            for field in fields:
                kind = plain(field.find("type"))
                code.append(f"    {kind}{'' if kind.endswith('*') else ' '}{field.findtext('name')}"
                            f"{field.findtext('argsstring') or ''};")
            code.append(f"}} {name};")
            out.append(".PP\n.in +4n\n.EX\n" + escape("\n".join(code), True) + "\n.EE\n.in\n.PP")
            out.append(render.description(struct.find("briefdescription")))
            out.append(render.description(struct.find("detaileddescription")))
            for field in fields:
                out.append(f".TP\n\\fB{escape(field.findtext('name'))}\\fP\n"
                           + render.description(field.find("briefdescription"), ".IP")
                           + render.description(field.find("detaileddescription"), ".IP"))
            out.append(".PP")
        return "\n".join(out)

    def macros(self, render, header, names=None):
        out = []
        for member, _ in members(self.files[header], "define"):
            name = member.findtext("name")
            if names is not None and name not in names:
                continue
            params = [p.findtext("defname") for p in member.findall("param")]
            label = name + (f"({', '.join(params)})" if member.find("param") is not None else "")
            value = re.sub(r"^(\d+)u$", r"\1", member.findtext("initializer") or "")
            if params or len(value) > 12:
                value = ""
            out.append(f".TP\n\\fB{escape(label)}\\fP" + (f" ({escape(value)})" if value else ""))
            out.append(render.description(member.find("briefdescription"), ".IP"))
            out.append(render.description(member.find("detaileddescription"), ".IP"))
        return "\n".join(out)

    def overview(self):
        render = Renderer(self.functions)
        main = self.files["ZelComputerItem.h"]
        common = self.files["ZelCommon.h"]
        platform = self.files["ZelPlatform.h"]
        image_fn = self.functions["ZelText2BinComputerList"][1]
        image = Renderer(self.functions)
        image.description(image_fn.find("detaileddescription"))
        layout = [image.subsections["Layout"]] if "Layout" in image.subsections else []
        if not layout:
            fail("ZelText2BinComputerList", "no Layout paragraph for the overview")

        page = [self.heading("zelcomputeritem"), ".SH NAME\n",
                f"zelcomputeritem \\- {escape(plain(main.find('briefdescription')))}\n",
                ".SH SYNOPSIS\n.nf\n.B #include <ZelComputerItem.h>\n.B #include <ZelCommon.h>\n.fi\n.PP\n",
                self.link_text("ZelComputerItem.h"), "\n",
                ".SH DESCRIPTION\n", render.description(main.find("detaileddescription")), "\n"]
        for extra in render.sections.get("DESCRIPTION", []):
            page += [extra, "\n"]
        page += [".SH RECORDS\n", self.records(render), "\n",
                 ".SH LIMITS\n", self.macros(render, "ZelComputerItem.h"), "\n",
                 ".SH FLAT IMAGE\n",
                 "The layout of the image that \\fBZelText2BinComputerList\\fP(3) writes.\n",
                 "\n".join(layout), "\n",
                 ".SH MEMORY\n", render.description(common.find("detaileddescription")), "\n",
                 ".SH LAST-ERROR CODES\n", render.description(platform.find("detaileddescription")), "\n",
                 ".PP\nThe codes, by name and number:\n",
                 self.macros(render, "ZelPlatform.h",
                             {"ERROR_NOT_ENOUGH_MEMORY", "ERROR_INVALID_PARAMETER",
                              "ERROR_INSUFFICIENT_BUFFER"}), "\n.PP\n"]
        page.append(".SH PAGES\n")
        for header in HEADERS:
            page.append(f".SS {header}\n")
            for name, (owner, member, _) in self.functions.items():
                if owner == header:
                    brief = plain(member.find("briefdescription")).rstrip(".")
                    page.append(f".TP\n.BR {name} (3)\n{escape(brief)}\n")
        page += [".SH SEE ALSO\n.BR zelcomputers (1)\n.PP\n",
                 "The HTML reference, which also describes the C++ interface of "
                 "\\fBZelComputerItem.hpp\\fP: \\fI", self.args.html_index, "\\fP.\n"]
        return fix_lines("".join(page))


def exported_names(def_file):
    names = []
    in_exports = False
    with open(def_file, encoding="utf-8") as text:
        for line in text:
            line = line.split(";", 1)[0].strip()
            if not line:
                continue
            if line.upper() == "EXPORTS":
                in_exports = True
            elif in_exports:
                names.append(line.split()[0])
    return names


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--xml", required=True, help="Doxygen's XML folder")
    parser.add_argument("--out", required=True, help="folder for the .3 pages")
    parser.add_argument("--version", required=True)
    parser.add_argument("--date", required=True)
    parser.add_argument("--html-index", required=True, help="where the HTML index is installed")
    parser.add_argument("--def", dest="defs", action="append", default=[],
                        help="a .def file whose every export needs a page")
    parser.add_argument("--warnings-as-errors", action="store_true",
                        help="fail, writing nothing, when something is not documented")
    args = parser.parse_args()

    manual = Manual(args)
    for def_file in args.defs:
        for name in exported_names(def_file):
            if name not in manual.functions:
                fail(def_file, f"{name} is exported but not documented in the headers")
    pages = {name: manual.function_page(name) for name in manual.functions}
    pages["zelcomputeritem"] = manual.overview()
    if FAILURES:
        level = "error" if args.warnings_as_errors else "warning"
        sys.stderr.write("".join(f"{level}: {failure}\n" for failure in FAILURES))
        if args.warnings_as_errors:
            return 1
    os.makedirs(args.out, exist_ok=True)
    for old in os.listdir(args.out):
        if old.endswith(".3") and old[:-2] not in pages:
            os.remove(os.path.join(args.out, old))
    for name, text in pages.items():
        with open(os.path.join(args.out, name + ".3"), "w", encoding="utf-8") as page:
            page.write(text)
    return 0


if __name__ == "__main__":
    sys.exit(main())
