// The report in a real browser: Debian's chromium, headless, loads a report with hostile names from
// a file (one rendered by the library, one written by `mutfreq analyse --report`), dumps the DOM it
// built and takes a screenshot, with every host name resolving to nothing and a log of the network.
// Skipped where chromium (or python3, which reads the dump and the log) is not installed.

#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "report/html_report.hpp"
#include "report/report_checks.hpp"
#include "support/report_example.hpp"
#include "support/run_program.hpp"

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
// each row's filter (None, Sub, Up, Average, Paeth) undone. Empty on anything else.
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

// What the browser made of a page: the DOM it built, the requests the page made, the console and
// the screenshot.
struct browser_view {
    std::optional<nlohmann::json> dom;
    std::optional<nlohmann::json> requests;
    std::string console;
    image screenshot;
};

constexpr std::uint32_t SHOT_WIDTH = 800;
constexpr std::uint32_t SHOT_HEIGHT = 1400;

// Loads `page` in chromium with a fresh profile, nothing the browser does in the background, every
// host unresolvable and the console on stderr. A dialog would block the page; `timeout` then ends
// the browser and the test fails.
browser_view browse(const std::string &chromium, const test::scratch_directory &dir,
                    const std::filesystem::path &page) {
    const auto profile = dir.path() / "profile";
    const auto shot = dir.path() / "shot.png";
    const auto netlog = dir.path() / "netlog.json";
    const auto dom = dir.path() / "dom.html";
    const auto console = dir.path() / "console.txt";
    const std::string command =
        "timeout 30 " + test::quoted(chromium) +
        " --headless --no-sandbox --disable-gpu --disable-quic --no-first-run"
        " --disable-background-networking --disable-component-update --disable-sync"
        " --hide-scrollbars --host-resolver-rules='MAP * ~NOTFOUND' --enable-logging=stderr"
        " --v=0 --window-size=" +
        std::to_string(SHOT_WIDTH) + "," + std::to_string(SHOT_HEIGHT) +
        " --user-data-dir=" + test::quoted(profile.string()) +
        " --log-net-log=" + test::quoted(netlog.string()) +
        " --screenshot=" + test::quoted(shot.string()) + " --dump-dom " +
        test::quoted("file://" + page.string()) + " > " + test::quoted(dom.string()) + " 2> " +
        test::quoted(console.string());
    const auto run = test::run_command(command);
    browser_view view;
    view.console = read_file(console);
    EXPECT_EQ(run.status, 0) << "the browser did not finish (124: timed out)\n" << view.console;
    if (run.status != 0) {
        return view;
    }
    view.dom = test::report_check("dom", dom);
    view.requests = test::report_check("netlog", netlog);
    view.screenshot = decode_png(read_file(shot));
    return view;
}

// What every page must show in the browser: nothing on the console (no script ran, no policy was
// violated, nothing failed to load), no element or handler smuggled in by a name, the hostile
// names as text, no request from the page, and a screenshot of the page drawn: many colours, a
// good share of ink, and the Okabe-Ito blue and vermillion of the plots' lines at full strength.
void expect_shown_safely(const browser_view &view) {
    std::istringstream lines(view.console);
    for (std::string line; std::getline(lines, line);) {
        EXPECT_EQ(line.find("CONSOLE"), std::string::npos) << line;
        EXPECT_EQ(line.find("Refused to"), std::string::npos) << line;
    }
    ASSERT_TRUE(view.dom.has_value());
    for (const char *tag : {"script", "img", "iframe", "object", "embed", "image"}) {
        EXPECT_FALSE((*view.dom)["tags"].contains(tag)) << tag;
    }
    EXPECT_TRUE((*view.dom)["event_attributes"].empty());
    const std::string text = (*view.dom)["text"];
    EXPECT_NE(text.find("<script>alert(1)</script>"), std::string::npos);
    EXPECT_NE(text.find("\"><img src=x onerror=alert(1)>"), std::string::npos);

    // The browser's own background requests (which the flags do not all stop, and the resolver
    // rule fails) have no initiator; a page's request would have one.
    ASSERT_TRUE(view.requests.has_value());
    EXPECT_TRUE((*view.requests)["from_documents"].empty())
        << (*view.requests)["from_documents"].dump();

    const image &png = view.screenshot;
    ASSERT_EQ(png.width, SHOT_WIDTH);
    ASSERT_EQ(png.height, SHOT_HEIGHT);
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

std::optional<std::string> browser_or_skip_reason(std::string &reason) {
    const auto chromium = test::find_program("chromium");
    if (!chromium) {
        reason = "chromium not found on PATH: the report is not rendered in a browser here";
        return std::nullopt;
    }
    if (!test::find_program("python3")) {
        reason = "python3 not found: the browser's DOM and net log cannot be read here";
        return std::nullopt;
    }
    return chromium;
}

// The report library on the hostile texts of the report tests, control bytes and bytes that are
// not UTF-8 among them.
TEST(Browser, HostileReportRendersWithoutScriptRequestOrError) {
    std::string reason;
    const auto chromium = browser_or_skip_reason(reason);
    if (!chromium) {
        SKIP_OR_FAIL(reason);
    }
    const test::scratch_directory dir;
    const std::string html =
        render_html_report(test::hostile_report_subjects(), test::hostile_report_comparisons(),
                           test::hostile_report_provenance());
    const auto page = dir.write("report.html", html);
    // The browser's checks stand on their own, whatever an XML parser makes of the file.
    const auto written = test::report_check("markup", page);
    const bool well_formed = written && (*written)["well_formed"].get<bool>();
    EXPECT_TRUE(well_formed);

    const browser_view view = browse(*chromium, dir, page);
    expect_shown_safely(view);
    ASSERT_TRUE(view.dom.has_value());
    // Points: a square per subject in the forest plot (4), and per subject one per allele and run
    // plus one per mutant and run in the mutants' panel: 12 for the example and its copy, 15 for
    // the homozygous subject, 8 for the one with the unseen mutant.
    EXPECT_EQ((*view.dom)["points"], 4 + 12 + 15 + 8 + 12);
    EXPECT_EQ((*view.dom)["tags"]["svg"], 1 + 2 * 4);
    if (well_formed) {
        for (const char *tag : {"svg", "circle", "path", "text", "line", "table", "td"}) {
            EXPECT_EQ((*view.dom)["tags"][tag], (*written)["tags"][tag]) << tag;
        }
    }
}

// The real path: `mutfreq analyse --report` on a table whose subject names (quoted, as the table
// reader accepts them) and file name are markup.
TEST(Browser, ProgramReportOfHostileNamesRendersWithoutScriptRequestOrError) {
    std::string reason;
    const auto chromium = browser_or_skip_reason(reason);
    if (!chromium) {
        SKIP_OR_FAIL(reason);
    }
    const test::scratch_directory dir;
    const auto input = dir.write("\"><svg onload=alert(2)>.csv",
                                 "subject,progenitors,ge,wells,88,94,98\n"
                                 "\"<script>alert(1)</script>\",94/98,0.75,120,3,66,88\n"
                                 "\"<script>alert(1)</script>\",94/98,0.75,120,5,60,55\n"
                                 "\"\"\"><img src=x onerror=alert(1)>\",94/98,0.5,96,2,37,35\n"
                                 "\"\"\"><img src=x onerror=alert(1)>\",94/98,1.0,96,5,59,61\n");
    const auto page = dir.path() / "report.html";
    const test::program_run run = test::run_mutfreq_args(
        {"analyse", "-q", "--replicates", "200", "--report", page.string(), input.string()});
    ASSERT_EQ(run.exit_code, 0) << run.err;
    const auto written = test::report_check("markup", page);
    ASSERT_TRUE(written.has_value());
    EXPECT_TRUE((*written)["well_formed"].get<bool>()) << written->value("error", "");

    const browser_view view = browse(*chromium, dir, page);
    expect_shown_safely(view);
    ASSERT_TRUE(view.dom.has_value());
    // A square per subject in the forest plot, and per subject one point per allele and run (3 *
    // 2), one per mutant and run in the mutants' panel (2) and one for the mutant in the spectrum
    // plot (1).
    EXPECT_EQ((*view.dom)["points"], 2 + 2 * (3 * 2 + 2 + 1));
    EXPECT_EQ((*view.dom)["tags"]["svg"], 1 + 2 * 3);
    const std::string text = (*view.dom)["text"];
    EXPECT_NE(text.find("\"><svg onload=alert(2)>.csv"), std::string::npos);
}

// Printed to A4 (chromium's print to PDF, as a reader prints the report), the report of the
// examples keeps each subject's tables and both its plots on one page and its mutation spectrum
// (table, plot and notes) on the next: the overview, two pages per subject and the methods with
// their references and the provenance make 12 pages. A plot pushed onto a page of its own adds a
// page.
TEST(Browser, ExampleReportPrintsEachSubjectOnAPageAndItsSpectrumOnTheNext) {
    std::string reason;
    const auto chromium = browser_or_skip_reason(reason);
    if (!chromium) {
        SKIP_OR_FAIL(reason);
    }
    const test::scratch_directory dir;
    const auto page = dir.path() / "report.html";
    const test::program_run run = test::run_mutfreq_args(
        {"analyse", "-q", "--report", page.string(), std::string(EXAMPLES_DIR) + "/subjects.csv"});
    ASSERT_EQ(run.exit_code, 0) << run.err;
    const auto pdf = dir.path() / "report.pdf";
    const std::string command =
        "timeout 60 " + test::quoted(*chromium) +
        " --headless --no-sandbox --disable-gpu --no-first-run --disable-background-networking"
        " --disable-component-update --disable-sync --no-pdf-header-footer --user-data-dir=" +
        test::quoted((dir.path() / "profile").string()) +
        " --print-to-pdf=" + test::quoted(pdf.string()) + " " +
        test::quoted("file://" + page.string()) + " 2> /dev/null";
    ASSERT_EQ(test::run_command(command).status, 0);
    const std::string printed = read_file(pdf);
    // The page tree's root counts the pages; each page object is "/Type /Page".
    std::size_t pages = 0;
    for (std::size_t at = printed.find("/Type /Page"); at != std::string::npos;
         at = printed.find("/Type /Page", at + 1)) {
        pages += printed.compare(at, 12, "/Type /Pages") != 0;
    }
    EXPECT_EQ(pages, 1u + 5u * 2u + 1u);
}

// The widest the page lays out in a window `width` pixels wide: the report of `page` copied
// without its policy and with a script that writes the document's scroll width into the DOM,
// which the browser dumps. Nothing where the browser fails.
std::optional<double> laid_out_width(const std::string &chromium,
                                     const test::scratch_directory &dir,
                                     const std::filesystem::path &page, int width) {
    std::string html = read_file(page);
    const std::size_t policy = html.find("<meta http-equiv=\"Content-Security-Policy\"");
    if (policy != std::string::npos) {
        html.erase(policy, html.find('>', policy) + 1 - policy);
    }
    html.replace(html.rfind("</body>"), 7,
                 "<script>addEventListener('load', () => { const p = document.createElement('p');"
                 " p.id = 'scroll-width'; p.textContent = 'scroll width ' +"
                 " document.documentElement.scrollWidth + ' end';"
                 " document.body.appendChild(p); });</script></body>");
    const auto measured = dir.write("measured.html", html);
    const auto dom = dir.path() / "measured-dom.html";
    const std::string command =
        "timeout 30 " + test::quoted(chromium) +
        " --headless --no-sandbox --disable-gpu --no-first-run --disable-background-networking"
        " --disable-component-update --disable-sync --hide-scrollbars --virtual-time-budget=5000"
        " --window-size=" +
        std::to_string(width) +
        ",1000 --user-data-dir=" + test::quoted((dir.path() / "profile").string()) +
        " --dump-dom " + test::quoted("file://" + measured.string()) + " > " +
        test::quoted(dom.string()) + " 2> /dev/null";
    if (test::run_command(command).status != 0) {
        return std::nullopt;
    }
    const std::string dumped = read_file(dom);
    const std::string mark = "<p id=\"scroll-width\">scroll width ";
    const std::size_t at = dumped.find(mark);
    if (at == std::string::npos) {
        return std::nullopt;
    }
    return std::stod(dumped.substr(at + mark.size()));
}

// A name of 3,000 characters (no space to break at) is wrapped in the headings and shortened in
// the tables and the plots: the report keeps to a 1024-pixel window, as it does with short names.
TEST(Browser, ALongNameMakesNoSidewaysScroll) {
    std::string reason;
    const auto chromium = browser_or_skip_reason(reason);
    if (!chromium) {
        SKIP_OR_FAIL(reason);
    }
    constexpr int WINDOW = 1024;
    const std::string name(3000, 'M');
    const test::scratch_directory dir;
    const auto input =
        dir.write("long.csv", "subject,progenitors,ge,wells,88,94,98\n" + name +
                                  ",94/98,0.75,120,3,66,88\n" + name + ",94/98,0.75,120,5,60,55\n");
    const auto page = dir.path() / "report.html";
    const test::program_run run = test::run_mutfreq_args(
        {"analyse", "-q", "--replicates", "50", "--report", page.string(), input.string()});
    ASSERT_EQ(run.exit_code, 0) << run.err;
    const std::optional<double> width = laid_out_width(*chromium, dir, page, WINDOW);
    ASSERT_TRUE(width.has_value()) << "the browser did not measure the page";
    EXPECT_LE(*width, WINDOW);
}

} // namespace
} // namespace mutfreq
