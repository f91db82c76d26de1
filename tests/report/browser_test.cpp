// The report in a real browser: Debian's chromium, headless, loads the report with hostile names
// from a file, dumps the DOM it built and takes a screenshot, with every host name resolving to
// nothing and a log of the network. Skipped where chromium (or python3, which reads the dump and
// the log) is not installed.

#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "report/html_report.hpp"
#include "report/report_checks.hpp"
#include "support/report_example.hpp"

namespace mutfreq {
namespace {

struct image {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    int channels = 0;
    std::vector<std::uint8_t> pixels; // rows without their filter bytes
};

std::uint32_t big_endian(const std::string &data, std::size_t at) {
    return (std::uint32_t{static_cast<std::uint8_t>(data[at])} << 24) |
           (std::uint32_t{static_cast<std::uint8_t>(data[at + 1])} << 16) |
           (std::uint32_t{static_cast<std::uint8_t>(data[at + 2])} << 8) |
           std::uint32_t{static_cast<std::uint8_t>(data[at + 3])};
}

// Decodes an 8-bit, non-interlaced PNG (what the browser writes): the IDAT stream inflated and
// each row's filter undone (PNG specification, section 9). Empty on anything else.
image decode_png(const std::string &data) {
    image out;
    if (data.size() < 8 || data.compare(0, 8, "\x89PNG\r\n\x1a\n") != 0) {
        return out;
    }
    std::string compressed;
    for (std::size_t at = 8; at + 12 <= data.size();) {
        const std::uint32_t length = big_endian(data, at);
        const std::string kind = data.substr(at + 4, 4);
        if (at + 12 + length > data.size()) {
            return {};
        }
        if (kind == "IHDR") {
            out.width = big_endian(data, at + 8);
            out.height = big_endian(data, at + 12);
            const int depth = static_cast<std::uint8_t>(data[at + 16]);
            const int colour = static_cast<std::uint8_t>(data[at + 17]);
            const int interlace = static_cast<std::uint8_t>(data[at + 20]);
            if (depth != 8 || interlace != 0) {
                return {};
            }
            out.channels = colour == 6 ? 4 : colour == 2 ? 3 : colour == 4 ? 2 : 1;
        } else if (kind == "IDAT") {
            compressed += data.substr(at + 8, length);
        }
        at += 12 + length;
    }
    const std::size_t stride = std::size_t{out.width} * out.channels;
    std::vector<std::uint8_t> raw((stride + 1) * out.height);
    uLongf raw_size = raw.size();
    if (out.width == 0 ||
        uncompress(raw.data(), &raw_size, reinterpret_cast<const Bytef *>(compressed.data()),
                   compressed.size()) != Z_OK ||
        raw_size != raw.size()) {
        return {};
    }
    out.pixels.resize(stride * out.height);
    const int bpp = out.channels;
    for (std::size_t y = 0; y < out.height; ++y) {
        const std::uint8_t filter = raw[y * (stride + 1)];
        const std::uint8_t *in = &raw[y * (stride + 1) + 1];
        std::uint8_t *row = &out.pixels[y * stride];
        const std::uint8_t *above = y ? &out.pixels[(y - 1) * stride] : nullptr;
        for (std::size_t i = 0; i < stride; ++i) {
            const int a = i >= static_cast<std::size_t>(bpp) ? row[i - bpp] : 0;
            const int b = above ? above[i] : 0;
            const int c = above && i >= static_cast<std::size_t>(bpp) ? above[i - bpp] : 0;
            int predictor = 0;
            switch (filter) {
            case 1:
                predictor = a;
                break;
            case 2:
                predictor = b;
                break;
            case 3:
                predictor = (a + b) / 2;
                break;
            case 4: {
                const int p = a + b - c;
                const int pa = std::abs(p - a);
                const int pb = std::abs(p - b);
                const int pc = std::abs(p - c);
                predictor = pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
                break;
            }
            default:
                break;
            }
            row[i] = static_cast<std::uint8_t>(in[i] + predictor);
        }
    }
    return out;
}

std::string read_file(const std::filesystem::path &path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(Browser, HostileReportRendersWithoutScriptRequestOrError) {
    const auto chromium = test::find_program("chromium");
    if (!chromium) {
        GTEST_SKIP() << "chromium not found on PATH: the report is not rendered in a browser here";
    }
    if (!test::find_program("python3")) {
        GTEST_SKIP() << "python3 not found: the browser's DOM and net log cannot be read here";
    }
    const test::scratch_directory dir;
    const std::string html =
        render_html_report(test::hostile_report_subjects(), test::hostile_report_comparisons(),
                           test::hostile_report_provenance());
    const auto page = dir.write("report.html", html);
    // The browser's checks below stand on their own, whatever an XML parser makes of the file.
    const auto written = test::report_check("markup", page);
    const bool well_formed = written && (*written)["well_formed"].get<bool>();
    EXPECT_TRUE(well_formed);

    // A fresh profile, nothing the browser does in the background, every host unresolvable, the
    // console on stderr. A dialog would block the page; `timeout` then ends the browser and the
    // test fails.
    const auto profile = dir.path() / "profile";
    const auto shot = dir.path() / "shot.png";
    const auto netlog = dir.path() / "netlog.json";
    const auto dom = dir.path() / "dom.html";
    const auto console = dir.path() / "console.txt";
    const std::string command =
        "timeout 30 " + test::quoted(*chromium) +
        " --headless --no-sandbox --disable-gpu --disable-quic --no-first-run"
        " --disable-background-networking --disable-component-update --disable-sync"
        " --hide-scrollbars --host-resolver-rules='MAP * ~NOTFOUND' --enable-logging=stderr"
        " --v=0 --window-size=800,1400 --user-data-dir=" +
        test::quoted(profile.string()) + " --log-net-log=" + test::quoted(netlog.string()) +
        " --screenshot=" + test::quoted(shot.string()) + " --dump-dom " +
        test::quoted("file://" + page.string()) + " > " + test::quoted(dom.string()) + " 2> " +
        test::quoted(console.string());
    const auto run = test::run_command(command);
    ASSERT_EQ(run.status, 0) << "the browser did not finish (124: timed out)\n"
                             << read_file(console);

    // Nothing on the console: no script ran, no policy was violated, nothing failed to load.
    std::istringstream lines(read_file(console));
    for (std::string line; std::getline(lines, line);) {
        EXPECT_EQ(line.find("CONSOLE"), std::string::npos) << line;
        EXPECT_EQ(line.find("Refused to"), std::string::npos) << line;
    }

    // The DOM the browser built: the figures and their points as written, the hostile names as
    // text, and no element or handler the names could have smuggled in.
    const auto built = test::report_check("dom", dom);
    ASSERT_TRUE(built.has_value());
    // Points: a square per subject in the forest plot (4), and per subject one per allele and run
    // plus one per mutant and run in the mutants' panel: 12 for the example and its copy, 15 for
    // the homozygous subject, 8 for the one with the unseen mutant.
    EXPECT_EQ((*built)["points"], 4 + 12 + 15 + 8 + 12);
    EXPECT_EQ((*built)["tags"]["svg"], 1 + 2 * 4);
    if (well_formed) {
        for (const char *tag : {"svg", "circle", "path", "text", "line", "table", "td"}) {
            EXPECT_EQ((*built)["tags"][tag], (*written)["tags"][tag]) << tag;
        }
    }
    for (const char *tag : {"script", "img", "iframe", "object", "embed", "image"}) {
        EXPECT_FALSE((*built)["tags"].contains(tag)) << tag;
    }
    EXPECT_TRUE((*built)["event_attributes"].empty());
    const std::string text = (*built)["text"];
    EXPECT_NE(text.find("<script>alert(1)</script>"), std::string::npos);
    EXPECT_NE(text.find("\"><img src=x onerror=alert(1)>"), std::string::npos);

    // No request from the page. The browser's own background requests (which the flags do not all
    // stop, and the resolver rule fails) have no initiator; a page's request would have one.
    const auto requests = test::report_check("netlog", netlog);
    ASSERT_TRUE(requests.has_value());
    EXPECT_TRUE((*requests)["from_documents"].empty()) << (*requests)["from_documents"].dump();

    // The screenshot is the page drawn: many colours, a good share of ink, and the Okabe-Ito blue
    // and vermillion of the plots' lines at full strength.
    const image png = decode_png(read_file(shot));
    ASSERT_EQ(png.width, 800u);
    ASSERT_EQ(png.height, 1400u);
    std::set<std::uint32_t> colours;
    std::size_t ink = 0;
    std::size_t blue = 0;
    std::size_t vermillion = 0;
    for (std::size_t i = 0; i + 2 < png.pixels.size(); i += png.channels) {
        const std::uint8_t r = png.pixels[i];
        const std::uint8_t g = png.pixels[i + 1];
        const std::uint8_t b = png.pixels[i + 2];
        colours.insert((std::uint32_t{r} << 16) | (std::uint32_t{g} << 8) | b);
        ink += r < 200 || g < 200 || b < 200;
        blue += r == 0x00 && g == 0x72 && b == 0xB2;
        vermillion += r == 0xD5 && g == 0x5E && b == 0x00;
    }
    const double pixels = static_cast<double>(png.width) * png.height;
    EXPECT_GT(colours.size(), 50u);
    EXPECT_GT(ink / pixels, 0.02);
    EXPECT_GT(blue, 100u);
    EXPECT_GT(vermillion, 100u);
}

} // namespace
} // namespace mutfreq
