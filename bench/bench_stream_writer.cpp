// Prototype of a streaming page writer, measured against libharu. The same invoice pages (text
// lines as content operators, Courier, no embedded font, so that only how pages are kept
// differs) are written three ways:
//   libharu          every page's content kept plain in libharu until the document is saved
//   libharu-compact  as the engine does: each page deflated when it ends, saved at the end
//   stream           a writer of our own: each page deflated and written to the file when it
//                    ends, only the objects' offsets kept for the cross-reference table
// Prints seconds, file size and peak resident memory (VmHWM) of this process.
//
//   bench_stream_writer --mode libharu|libharu-compact|stream [--pages N] [-o FILE]
#include "InvoiceJob.h"
#include "engine/PdfPageCompaction.h"

#include <hpdf.h>
#include <hpdf_pages.h>
#include <hpdf_streams.h>
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace {

using spoolar::bench::PlainPage;

// The content operators of one page: one text object per line, condensed lines narrower.
std::string pageContent(const PlainPage& page)
{
    std::string out;
    float y = 800;
    for (const auto& line : page) {
        char head[96];
        std::snprintf(head, sizeof head, "BT /F1 %d Tf %s 30 %.1f Td (", line.condensed ? 7 : 10,
                      line.condensed ? "60 Tz" : "100 Tz", y);
        out += head;
        for (const char c : line.text) {
            if (c == '(' || c == ')' || c == '\\')
                out += '\\';
            out += c;
        }
        out += ") Tj ET\n";
        y -= 12;
    }
    return out;
}

std::string deflate(const std::string& plain)
{
    uLongf size = compressBound(static_cast<uLong>(plain.size()));
    std::string packed(size, '\0');
    compress2(reinterpret_cast<Bytef*>(packed.data()), &size,
              reinterpret_cast<const Bytef*>(plain.data()), static_cast<uLong>(plain.size()),
              Z_DEFAULT_COMPRESSION);
    packed.resize(size);
    return packed;
}

bool writeLibharu(const std::vector<const PlainPage*>& pages, const char* file, bool compact)
{
    HPDF_Doc doc = HPDF_New(nullptr, nullptr);
    HPDF_SetCompressionMode(doc, HPDF_COMP_ALL);
    const HPDF_Font font = HPDF_GetFont(doc, "Courier", "WinAnsiEncoding");
    spoolar::PdfPageCompaction compaction;
    for (const PlainPage* page : pages) {
        const HPDF_Page p = HPDF_AddPage(doc);
        HPDF_Page_SetSize(p, HPDF_PAGE_SIZE_A4, HPDF_PAGE_PORTRAIT);
        // Registers the font as /F1 in the page's resources, as our operators name it.
        HPDF_Page_SetFontAndSize(p, font, 10);
        const std::string content = pageContent(*page);
        auto* attr = static_cast<HPDF_PageAttr>(p->attr);
        HPDF_Stream_Write(attr->stream, reinterpret_cast<const HPDF_BYTE*>(content.data()),
                          static_cast<HPDF_UINT>(content.size()));
        if (compact)
            compaction.compress(p);
    }
    const bool saved = HPDF_SaveToFile(doc, file) == HPDF_OK;
    HPDF_Free(doc);
    return saved;
}

// The streaming writer: objects 1 catalog, 2 page tree, 3 font, then a content stream and a
// page object per page, each written as soon as the page ends.
class StreamingPdf
{
public:
    explicit StreamingPdf(const char* file) : m_out(std::fopen(file, "wb"))
    {
        write("%PDF-1.4\n%\xE2\xE3\xCF\xD3\n");
        m_offsets.assign(3, 0);
        beginObject(3);
        write("<< /Type /Font /Subtype /Type1 /BaseFont /Courier /Encoding /WinAnsiEncoding >>\n"
              "endobj\n");
    }
    bool ok() const { return m_out != nullptr; }

    void addPage(const std::string& content)
    {
        const std::string packed = deflate(content);
        const int contentId = static_cast<int>(m_offsets.size()) + 1;
        m_offsets.push_back(0);
        beginObject(contentId);
        write("<< /Length " + std::to_string(packed.size()) + " /Filter /FlateDecode >>\nstream\n");
        write(packed);
        write("\nendstream\nendobj\n");
        m_offsets.push_back(0);
        beginObject(contentId + 1);
        write("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Resources << /Font << /F1 3 "
              "0 R >> /ProcSet [/PDF /Text] >> /Contents " +
              std::to_string(contentId) + " 0 R >>\nendobj\n");
    }

    bool finish()
    {
        const std::size_t pages = (m_offsets.size() - 3) / 2;
        beginObject(2);
        write("<< /Type /Pages /Count " + std::to_string(pages) + " /Kids [");
        for (std::size_t i = 0; i < pages; ++i)
            write(std::to_string(5 + 2 * i) + " 0 R ");
        write("] >>\nendobj\n");
        beginObject(1);
        write("<< /Type /Catalog /Pages 2 0 R >>\nendobj\n");
        const long xref = m_position;
        write("xref\n0 " + std::to_string(m_offsets.size() + 1) + "\n0000000000 65535 f \n");
        for (const long offset : m_offsets) {
            char entry[24];
            std::snprintf(entry, sizeof entry, "%010ld 00000 n \n", offset);
            write(entry);
        }
        write("trailer\n<< /Size " + std::to_string(m_offsets.size() + 1) +
              " /Root 1 0 R >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n");
        const bool closed = std::fclose(m_out) == 0;
        m_out = nullptr;
        return closed && m_written;
    }

private:
    void beginObject(int id)
    {
        m_offsets[static_cast<std::size_t>(id - 1)] = m_position;
        write(std::to_string(id) + " 0 obj\n");
    }
    void write(const std::string& bytes)
    {
        m_written = m_written && std::fwrite(bytes.data(), 1, bytes.size(), m_out) == bytes.size();
        m_position += static_cast<long>(bytes.size());
    }

    std::FILE* m_out;
    std::vector<long> m_offsets;
    long m_position = 0;
    bool m_written = true;
};

long peakKb()
{
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmHWM:", 0) == 0)
            return std::atol(line.c_str() + 6);
    return -1;
}

} // namespace

int main(int argc, char** argv)
{
    std::string mode;
    int pageCount = 1000;
    const char* file = "stream-writer.pdf";
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--mode") == 0)
            mode = argv[i + 1];
        else if (std::strcmp(argv[i], "--pages") == 0)
            pageCount = std::atoi(argv[i + 1]);
        else if (std::strcmp(argv[i], "-o") == 0)
            file = argv[i + 1];
    }
    // Fifty distinct invoice pages, repeated: the input stays small, so the peak is the writer's.
    const std::vector<PlainPage> distinct =
        spoolar::bench::makeInvoiceJob(std::min(pageCount, 50)).pages;
    std::vector<const PlainPage*> pages;
    for (int i = 0; i < pageCount; ++i)
        pages.push_back(&distinct[static_cast<std::size_t>(i) % distinct.size()]);
    const long before = peakKb();
    const auto start = std::chrono::steady_clock::now();
    bool ok = false;
    if (mode == "libharu" || mode == "libharu-compact") {
        ok = writeLibharu(pages, file, mode == "libharu-compact");
    } else if (mode == "stream") {
        StreamingPdf pdf(file);
        if (pdf.ok()) {
            for (const PlainPage* page : pages)
                pdf.addPage(pageContent(*page));
            ok = pdf.finish();
        }
    } else {
        std::fprintf(stderr, "bench_stream_writer: --mode libharu|libharu-compact|stream\n");
        return 2;
    }
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::ifstream in(file, std::ios::binary | std::ios::ate);
    std::printf("mode=%s pages=%d seconds=%.3f size=%lld peak_kb=%ld (input pages held: %ld kb "
                "before writing)\n",
                mode.c_str(), pageCount, seconds, static_cast<long long>(in.tellg()), peakKb(),
                before);
    return ok ? 0 : 1;
}
