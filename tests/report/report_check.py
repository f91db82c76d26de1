"""Independent checks of a rendered report for the report tests, with the standard library only.

  report_check.py markup FILE   parse FILE as XML (the report is written to be well-formed XML as
                                well as HTML) and print a JSON summary of what it holds
  report_check.py dom FILE      parse FILE as HTML (a browser's dump of the page) and print the
                                tags, event-handler attributes and point markers it holds
  report_check.py netlog FILE   list the URL requests of a browser's net log that a document made

On a parse error the markup summary has "well_formed": false and the parser's message.
"""

import html.parser
import json
import re
import sys
import xml.etree.ElementTree as ElementTree

# Attributes that hold SVG geometry: their numbers must be finite, with at most two decimals.
GEOMETRY = {"x", "y", "x1", "x2", "y1", "y2", "cx", "cy", "r", "width", "height", "d",
            "viewBox", "transform", "stroke-dasharray"}
NUMBER = re.compile(r"-?\d+(\.\d+)?")


def local(tag):
    return tag.rsplit("}", 1)[-1]


def markup_summary(path):
    try:
        root = ElementTree.parse(path).getroot()
    except ElementTree.ParseError as error:
        return {"well_formed": False, "error": str(error)}
    tags = {}
    classes = {}
    event_attributes = []
    bad_geometry = []
    references = []
    svgs = []
    for element in root.iter():
        tag = local(element.tag)
        tags[tag] = tags.get(tag, 0) + 1
        for name in element.attrib.get("class", "").split():
            classes[name] = classes.get(name, 0) + 1
        for name, value in element.attrib.items():
            name = local(name)
            if name.lower().startswith("on"):
                event_attributes.append(name)
            if name in ("href", "src", "srcset", "action", "formaction", "data", "poster"):
                references.append(value)
            if name in GEOMETRY and tag != "html":
                text = re.sub(r"(translate|rotate)\(|\)", " ", value)
                tokens = re.findall(r"[^\s,MLHVZhvlmz]+", text)
                for token in tokens:
                    match = NUMBER.fullmatch(token)
                    if not match or (match.group(1) and len(match.group(1)) > 3):
                        bad_geometry.append(f"{tag} {name}={value[:60]}")
                        break
    for svg in root.iter():
        if local(svg.tag) != "svg":
            continue
        title = [e for e in svg if local(e.tag) == "title"]
        desc = [e for e in svg if local(e.tag) == "desc"]
        points = [e for e in svg.iter() if "point" in e.attrib.get("class", "").split()]
        texts = [e for e in svg.iter() if local(e.tag) == "text"]
        svgs.append({
            "labelledby": svg.attrib.get("aria-labelledby", ""),
            "role": svg.attrib.get("role", ""),
            "view_box": svg.attrib.get("viewBox", ""),
            "title": "".join(title[0].itertext()) if title else None,
            "title_id": title[0].attrib.get("id") if title else None,
            "desc_id": desc[0].attrib.get("id") if desc else None,
            "points": len(points),
            "texts": len(texts),
        })
    return {
        "well_formed": True,
        "tags": tags,
        "classes": classes,
        "event_attributes": event_attributes,
        "references": references,
        "bad_geometry": bad_geometry,
        "svgs": svgs,
        "text": "".join(root.itertext()),
    }


class DomSummary(html.parser.HTMLParser):
    """Tags, event-handler attributes and point markers of an HTML document as a browser wrote it."""

    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.tags = {}
        self.event_attributes = []
        self.points = 0
        self.text = []

    def handle_starttag(self, tag, attrs):
        self.tags[tag] = self.tags.get(tag, 0) + 1
        for name, value in attrs:
            if name.lower().startswith("on"):
                self.event_attributes.append(name)
            if name == "class" and "point" in (value or "").split():
                self.points += 1

    def handle_startendtag(self, tag, attrs):
        self.handle_starttag(tag, attrs)

    def handle_data(self, data):
        self.text.append(data)


def dom_summary(path):
    parser = DomSummary()
    parser.feed(open(path, encoding="utf-8", errors="replace").read())
    parser.close()
    return {"tags": parser.tags, "event_attributes": parser.event_attributes,
            "points": parser.points, "text": "".join(parser.text)}


def netlog_summary(path):
    """URL requests in a browser's net log, and those a document started: the browser's own
    background requests (updates, time, accounts) have no initiator ("not an origin"); a request of
    a page has the page's origin, "null" for a file."""
    log = json.load(open(path, encoding="utf-8"))
    types = log["constants"]["logEventTypes"]
    start = types["URL_REQUEST_START_JOB"]
    requests = []
    from_documents = []
    for event in log["events"]:
        if event.get("type") != start:
            continue
        params = event.get("params", {})
        requests.append(params.get("url", ""))
        if params.get("initiator", "not an origin") != "not an origin":
            from_documents.append(params.get("url", ""))
    return {"requests": len(requests), "from_documents": from_documents}


def main():
    modes = {"markup": markup_summary, "dom": dom_summary, "netlog": netlog_summary}
    if len(sys.argv) != 3 or sys.argv[1] not in modes:
        sys.stderr.write(__doc__)
        return 2
    summary = modes[sys.argv[1]](sys.argv[2])
    json.dump(summary, sys.stdout)
    return 0


if __name__ == "__main__":
    sys.exit(main())
