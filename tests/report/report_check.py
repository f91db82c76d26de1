"""Independent checks of a rendered report for the report tests, with the standard library only.

  report_check.py markup FILE   parse FILE as XML (the report is written to be well-formed XML as
                                well as HTML) and print a JSON summary of what it holds
  report_check.py png FILE      decode the PNG image FILE and print a JSON summary of its pixels

On a parse error the markup summary has "well_formed": false and the parser's message.
"""

import json
import re
import struct
import sys
import xml.etree.ElementTree as ElementTree
import zlib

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
    event_attributes = []
    bad_geometry = []
    references = []
    svgs = []
    for element in root.iter():
        tag = local(element.tag)
        tags[tag] = tags.get(tag, 0) + 1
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
        "event_attributes": event_attributes,
        "references": references,
        "bad_geometry": bad_geometry,
        "svgs": svgs,
        "text": "".join(root.itertext()),
    }


def png_pixels(path):
    """Width, height, bytes per pixel and the unfiltered rows of an 8-bit non-interlaced PNG."""
    data = open(path, "rb").read()
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        raise ValueError("not a PNG file")
    pos = 8
    idat = b""
    width = height = channels = None
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        pos += 12 + length
        if kind == b"IHDR":
            width, height, depth, colour, _, _, interlace = struct.unpack(">IIBBBBB", body)
            if depth != 8 or interlace != 0:
                raise ValueError("only 8-bit non-interlaced images are decoded")
            channels = {0: 1, 2: 3, 4: 2, 6: 4}[colour]
        elif kind == b"IDAT":
            idat += body
    raw = zlib.decompress(idat)
    stride = width * channels
    rows = []
    previous = bytearray(stride)
    for y in range(height):
        kind = raw[y * (stride + 1)]
        line = bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            a = line[i - channels] if i >= channels else 0
            b = previous[i]
            c = previous[i - channels] if i >= channels else 0
            if kind == 1:
                line[i] = (line[i] + a) & 255
            elif kind == 2:
                line[i] = (line[i] + b) & 255
            elif kind == 3:
                line[i] = (line[i] + (a + b) // 2) & 255
            elif kind == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        rows.append(bytes(line))
        previous = line
    return width, height, channels, rows


def png_summary(path):
    width, height, channels, rows = png_pixels(path)
    colours = set()
    non_white = 0
    for row in rows:
        for x in range(0, len(row), channels):
            pixel = row[x:x + min(channels, 3)]
            colours.add(pixel)
            if any(v < 250 for v in pixel):
                non_white += 1
    return {"width": width, "height": height, "colours": len(colours),
            "non_white_fraction": non_white / (width * height)}


def main():
    if len(sys.argv) != 3 or sys.argv[1] not in ("markup", "png"):
        sys.stderr.write(__doc__)
        return 2
    summary = markup_summary(sys.argv[2]) if sys.argv[1] == "markup" else png_summary(sys.argv[2])
    json.dump(summary, sys.stdout)
    return 0


if __name__ == "__main__":
    sys.exit(main())
