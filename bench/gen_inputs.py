#!/usr/bin/env python3
"""Writes the large benchmark inputs into a folder:
  text_3000.pdf   3000 pages of Helvetica text (about 40 lines each)
  text_500.pdf    the first 500 of those pages
  images_80.pdf   80 pages, each with one 1000 x 250 RGB image of noise (about 60 MB in all)
Files that already exist are kept."""
import os
import random
import sys
import zlib


def write_pdf(path, pages):
    """pages: list of (content bytes, resources dict text, extra objects list of bytes)."""
    objects = []  # index 0 -> object 1

    def add(body):
        objects.append(body)
        return len(objects)

    catalog = add(None)
    pages_id = add(None)
    font = add(b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>")
    kids = []
    for content, make_resources in pages:
        stream = zlib.compress(content)
        content_id = add(b"<< /Length %d /Filter /FlateDecode >>\nstream\n" % len(stream) + stream + b"\nendstream")
        resources = make_resources(add, font)
        kids.append(add(b"<< /Type /Page /Parent %d 0 R /MediaBox [0 0 612 792] /Resources %s /Contents %d 0 R >>"
                        % (pages_id, resources, content_id)))
    objects[catalog - 1] = b"<< /Type /Catalog /Pages %d 0 R >>" % pages_id
    objects[pages_id - 1] = b"<< /Type /Pages /Count %d /Kids [%s] >>" % (
        len(kids), b" ".join(b"%d 0 R" % k for k in kids))
    with open(path + ".tmp", "wb") as out:
        out.write(b"%PDF-1.7\n%\xe2\xe3\xcf\xd3\n")
        offsets = []
        for number, body in enumerate(objects, start=1):
            offsets.append(out.tell())
            out.write(b"%d 0 obj\n" % number + body + b"\nendobj\n")
        xref = out.tell()
        out.write(b"xref\n0 %d\n0000000000 65535 f \n" % (len(objects) + 1))
        for offset in offsets:
            out.write(b"%010d 00000 n \n" % offset)
        out.write(b"trailer\n<< /Size %d /Root %d 0 R >>\nstartxref\n%d\n%%%%EOF\n"
                  % (len(objects) + 1, catalog, xref))
    os.replace(path + ".tmp", path)


def text_page(number):
    lines = [b"BT /F1 11 Tf 56 740 Td 14 TL"]
    lines.append(b"(Page %d) Tj T*" % number)
    rng = random.Random(number)
    words = [b"lorem", b"ipsum", b"dolor", b"sit", b"amet", b"consectetur", b"adipiscing", b"elit"]
    for _ in range(40):
        lines.append(b"(" + b" ".join(rng.choice(words) for _ in range(12)) + b") Tj T*")
    lines.append(b"ET")
    return b"\n".join(lines), lambda add, font: b"<< /Font << /F1 %d 0 R >> >>" % font


def image_page(number):
    width, height = 1000, 250
    data = random.Random(number).randbytes(width * height * 3)

    def resources(add, font):
        image = add(b"<< /Type /XObject /Subtype /Image /Width %d /Height %d /ColorSpace /DeviceRGB "
                    b"/BitsPerComponent 8 /Length %d >>\nstream\n" % (width, height, len(data))
                    + data + b"\nendstream")
        return b"<< /Font << /F1 %d 0 R >> /XObject << /Im1 %d 0 R >> >>" % (font, image)

    content = b"q 500 0 0 125 56 600 cm /Im1 Do Q BT /F1 24 Tf 56 560 Td (Image page %d) Tj ET" % number
    return content, resources


def main():
    folder = sys.argv[1] if len(sys.argv) > 1 else "."
    os.makedirs(folder, exist_ok=True)
    targets = {
        "text_3000.pdf": lambda: [text_page(n) for n in range(1, 3001)],
        "text_500.pdf": lambda: [text_page(n) for n in range(1, 501)],
        "images_80.pdf": lambda: [image_page(n) for n in range(1, 81)],
    }
    for name, make in targets.items():
        path = os.path.join(folder, name)
        if not os.path.exists(path):
            write_pdf(path, make())
        print(f"{path}: {os.path.getsize(path) / 1e6:.1f} MB")


if __name__ == "__main__":
    main()
