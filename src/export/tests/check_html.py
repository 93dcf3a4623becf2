#!/usr/bin/env python3
"""Reads an exported HTML file with an HTML5 parser and prints, one per line:
ERROR lines for every parse error, UNSAFE lines for anything a browser could
run (script elements, event handler attributes, javascript: or vbscript:
addresses, frames and plugins), then one ELEMENT line per element of the body
in document order: tag, id, class and its whitespace-collapsed text."""
import re
import sys

import html5lib

ACTIVE_TAGS = {"script", "iframe", "frame", "object", "embed", "applet", "base", "form", "meta", "link"}
URL_ATTRS = {"href", "src", "action", "formaction", "xlink:href", "data"}


def local(tag):
    return tag.split("}", 1)[-1]


def main(path):
    with open(path, "rb") as f:
        data = f.read()
    parser = html5lib.HTMLParser(strict=False, namespaceHTMLElements=True)
    doc = parser.parse(data)
    for pos, code, params in parser.errors:
        print("ERROR %s %s %s" % (pos, code, params))
    body = None
    for el in doc.iter():
        tag = local(el.tag) if isinstance(el.tag, str) else ""
        if tag == "body":
            body = el
        if tag in ACTIVE_TAGS and not (tag == "meta" and el.get("charset") == "utf-8"):
            print("UNSAFE element %s" % tag)
        for name, value in el.attrib.items():
            name_l = local(name).lower()
            if name_l.startswith("on"):
                print("UNSAFE attribute %s on %s" % (name_l, tag))
            if name_l in URL_ATTRS or local(name) == "href":
                squeezed = re.sub(r"[\x00-\x20]", "", value).lower()
                if squeezed.startswith(("javascript:", "vbscript:")) or squeezed.startswith("data:text"):
                    print("UNSAFE url %s=%s" % (name_l, value))
    if body is None:
        print("ERROR no body")
        return
    for el in body.iter():
        if el is body or not isinstance(el.tag, str):
            continue
        text = " ".join("".join(el.itertext()).split())
        print("ELEMENT %s|%s|%s|%s" % (local(el.tag), el.get("id") or "", el.get("class") or "", text))


if __name__ == "__main__":
    main(sys.argv[1])
