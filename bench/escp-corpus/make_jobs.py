#!/usr/bin/env python3
"""Writes the ESC/P test jobs of this folder: realistic jobs of DOS programs, written for
Spoolar's tests and benchmarks (no third-party content)."""
import sys

ESC = b"\x1b"


def invoice(pages=1):
    """An invoice as accounting programs print it: reset, draft, 12 cpi, tabs ended by NUL,
    a framed header in box characters (PC850), bold totals, a form feed per page."""
    out = bytearray()
    out += ESC + b"@" + ESC + b"x\x00" + ESC + b"t\x01" + ESC + b"R\x06" + ESC + b"M"
    out += ESC + b"D\x0a\x2e\x3c\x00" + ESC + b"C\x00\x0b" + ESC + b"N\x03"
    for page in range(1, pages + 1):
        out += ESC + b"W\x01" + ESC + b"E" + b"DITTA ROSSI S.R.L." + ESC + b"F" + ESC + b"W\x00\r\n"
        out += b"Via Roma 1 - 20100 Milano      P.IVA 01234567890\r\n"
        out += b"\xda" + b"\xc4" * 40 + b"\xc2" + b"\xc4" * 30 + b"\xbf\r\n"
        out += b"\xb3 FATTURA N. %05d" % page + b" " * 23 + b"\xb3 Pagina %3d" % page + b" " * 19 + b"\xb3\r\n"
        out += b"\xc0" + b"\xc4" * 40 + b"\xc1" + b"\xc4" * 30 + b"\xd9\r\n"
        out += ESC + b"3\x1e"  # 30/180 inch
        for row in range(1, 41):
            qty = (row * 7) % 13 + 1
            price = (row * 131) % 997 + 0.5
            out += b"%04d\tArticolo num. %d citt\x85 caff\x8a\t%3d\t%10.2f\r\n" % (row, row, qty, qty * price)
        out += ESC + b"2"
        out += ESC + b"$\x78\x00" + ESC + b"E" + b"Totale EUR" + ESC + b"F"
        out += ESC + b"\\\x3c\x00" + b"%12.2f\r\n" % (page * 1234.5)
        out += b"\x0c"
    return bytes(out)


def logo_report():
    """A report with a 24-dot logo (ESC *), 8-dot rules (ESC K), condensed and proportional
    text, super/subscript, underline and absolute vertical moves."""
    out = bytearray(ESC + b"@" + ESC + b"(U\x01\x00\x0a")
    cols = 96
    data = bytearray()
    for c in range(cols):
        for b in range(3):
            data.append(0xFF if (c // 8 + b) % 2 == 0 else 0x81)
    out += ESC + b"*\x27" + bytes([cols, 0]) + bytes(data) + b"  LABORATORIO ANALISI\r\n"
    out += ESC + b"J\x18"
    out += ESC + b"K\xb4\x00" + b"\x10" * 180 + b"\r\n"
    out += ESC + b"x\x01" + ESC + b"k\x00" + b"Referto " + ESC + b"-\x01" + b"ufficiale" + ESC + b"-\x00\r\n"
    out += ESC + b"p\x01" + b"Testo proporzionale di prova" + ESC + b"p\x00\r\n"
    out += b"H" + ESC + b"S\x01" + b"2" + ESC + b"T" + b"O  m" + ESC + b"S\x00" + b"2" + ESC + b"T\r\n"
    out += b"\x0f" + b"condensato " * 10 + b"\x12\r\n"
    out += ESC + b"(V\x02\x00\x10\x0e" + b"In fondo alla pagina\r\n"
    out += b"\x0c"
    return bytes(out)


def nine_pin_plot():
    """A 9-pin plot: ESC ^ nine-dot columns and ESC L images whose data hold 0x0C and 0x1B."""
    out = bytearray(ESC + b"@" + ESC + b"3\x18")
    for stripe in range(6):
        data = bytes((0x0C if (c + stripe) % 9 == 0 else 0x1B if c % 7 == 0 else (c * 37) & 0xFF)
                     for c in range(240))
        out += ESC + b"L" + bytes([240, 0]) + data + b"\r\n"
    out += ESC + b"^\x00\x04\x00" + b"\xff\x80\x00\x00\xaa\x80\x55\x00" + b" fine\r\n"
    out += ESC + b"A\x0c" + b"Due righe\r\nsotto\r\n"
    return bytes(out)


def raster_label():
    """A shipping label of an ESC/P2 printer: a raster logo (ESC . uncompressed and run-length,
    data holding 0x0C, 0x0D and 0x1B), a TIFF-mode raster stamp in two colours (ESC . 2),
    microweave (ESC ( i), user-defined characters (ESC :, ESC &, ESC %) and text after each."""
    out = bytearray(ESC + b"@" + ESC + b"(i\x01\x00\x00" + ESC + b"x\x01")
    rows = [bytes(((r * 29 + c * 11) & 0xFF) | (0x0C if c % 5 == 0 else 0) for c in range(6))
            for r in range(24)]
    out += b"Mittente: " + ESC + b".\x00\x0a\x0a" + bytes([24, 48, 0]) + b"".join(rows) + b"\r\n"
    # Run-length: a full bar (repeat), then a rule of 0x1B bytes and literal rows.
    packed = bytearray()
    for r in range(8):
        packed += bytes([0xFB, 0xFF]) if r % 2 == 0 else bytes([5]) + b"\x1b\x0d\x0c\x1b\x0d\x0c"
    out += b"Corriere: " + ESC + b".\x01\x0a\x0a" + bytes([8, 48, 0]) + bytes(packed) + b"\r\n"
    # TIFF mode: 12 lines of a framed box, each a transfer and a move down, then a magenta
    # line from the left edge; its counts and data hold 0x0C, 0x0D and 0x1B.
    stream = bytearray()
    for r in range(12):
        line = b"\xff" * 6 if r in (0, 11) else b"\x80" + bytes([0x0C, 0x0D, 0x1B, 0x0C]) + b"\x01"
        stream += bytes([0x20 + 1 + len(line), len(line) - 1]) + line + b"\x61"
    stream += b"\x81\xe2\x22\xfd\x1b\x61\xe3"
    out += b"Ritiro: " + ESC + b".\x02\x0a\x0a\x01\x00\x00" + bytes(stream) + b" timbro\r\n"
    # Two user-defined characters in the 24-pin layout, copied over the ROM, then printed.
    out += ESC + b":\x00\x00\x00" + ESC + b"&\x00AB"
    for ch in range(2):
        out += b"\x00\x02\x00" + bytes([0x0C, 0x1B, 0x40, 0x1B, 0x0C, 0x0D])
    out += ESC + b"%\x01" + b"Codice AB" + ESC + b"%\x00" + b" Destinatario: Rossi\r\n\x0c"
    return bytes(out)


JOBS = {"invoice.prn": invoice(2), "logo-report.prn": logo_report(), "plot-9pin.prn": nine_pin_plot(),
        "raster-label.prn": raster_label()}

if __name__ == "__main__":
    if len(sys.argv) > 2 and sys.argv[1] == "--invoice-pages":
        sys.stdout.buffer.write(invoice(int(sys.argv[2])))
        sys.exit(0)
    for name, data in JOBS.items():
        with open(name, "wb") as f:
            f.write(data)
