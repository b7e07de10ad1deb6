// Message bodies from the network: whatever a peer sends, what comes out can
// run nothing, load nothing and open nothing but the addresses the client
// opens itself, and ordinary formatting survives.
#include "html/HtmlSanitizer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <string>

namespace {

// Folds the output to lower case so that each forbidden text below also catches spellings such as
// SCRIPT or JaVaScRiPt; each char goes through unsigned char because std::tolower is undefined for
// negative values other than EOF.
std::string Lower(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// One hostile body and a piece of text that must not appear anywhere in its sanitized, lower-cased
// output.
struct HostileCase {
    const char* input;
    const char* mustNotContain;
};

TEST(HtmlSanitizerTest, HostileBodiesComeOutInert)
{
    const HostileCase cases[] = {
        {"<script>alert(1)</script>hi", "script"},
        {"<SCRIPT SRC=http://x/y.js></SCRIPT>hi", "script"},
        {"<img src=x onerror=alert(1)>", "onerror"},
        {"<b onmouseover=\"alert(1)\">x</b>", "onmouseover"},
        {"<a href=\"javascript:alert(1)\">x</a>", "javascript"},
        {"<a href=\"java\tscript:alert(1)\">x</a>", "script:"},
        {"<a href=\" JaVaScRiPt:alert(1)\">x</a>", "script:"},
        {"<a href=\"vbscript:msgbox\">x</a>", "vbscript"},
        {"<a href=\"file:///c:/windows/system32/calc.exe\">x</a>", "file:"},
        {"<a href=\"\\\\server\\share\\run.exe\">x</a>", "server"},
        {"<a href='x' \"onclick=alert(1)\">x</a>", "onclick"},
        {"<font face=\"a\" onmouseover=\"x\"\">y</font>", "onmouseover"},
        {"<span style=\"width: expression(alert(1))\">x</span>", "expression"},
        {"<span style=\"background: url(javascript:alert(1))\">x</span>", "url("},
        {"<span style=\"color: red; behavior: url(x.htc)\">x</span>", "behavior"},
        {"<div style=\"color:\\72 ed\">x</div>", "\\"},
        {"<iframe src=\"http://evil/\"></iframe>after", "iframe"},
        {"<object data=x></object><embed src=y>", "embed"},
        {"<style>body{background:url(x)}</style>text", "background"},
        {"<meta http-equiv=refresh content=\"0;url=http://x\">", "refresh"},
        {"<form action=http://x><input type=submit></form>", "input"},
        {"<svg><script>alert(1)</script></svg>", "alert"},
        {"<b>unterminated <i>tags <script>alert(1)", "alert"},
        {"<a href=\"http://ok/\" <script>alert(1)</script>>x</a>", "<script"},
        {"<<script>script>alert(1)<</script>/script>", "<script"},
        {"<!-- <script>alert(1)</script> -->text", "alert"},
        {"<![CDATA[<script>alert(1)</script>]]>", "<script"},
        {"<font color=\"#ff0000\" face=\"Arial&quot; onload=&quot;x\">x</font>", "onload"},
    };
    // Every case is held to three checks: its own forbidden text, no opening script tag, and no "
    // on" anywhere. The last one also trips on ordinary words such as " one" or " only", so a new
    // input must not leave such text in its output.
    for (const auto& c : cases) {
        const std::string clean = Lower(SanitizeMessageHtml(std::string_view(c.input)));
        EXPECT_EQ(std::string::npos, clean.find(c.mustNotContain)) << c.input << " -> " << clean;
        EXPECT_EQ(std::string::npos, clean.find("<script")) << c.input;
        EXPECT_EQ(std::string::npos, clean.find(" on")) << c.input << " -> " << clean;
    }
}

// Inputs with the exact output they must give: tag and attribute names in lower case, attribute
// values quoted, HTML and BODY dropped along with the body's BGCOLOR, entities left escaped.
TEST(HtmlSanitizerTest, BenignFormattingSurvives)
{
    const struct {
        const char* input;
        const char* expected;
    } cases[] = {
        {"<HTML><BODY BGCOLOR=\"#ffffff\"><FONT FACE=\"Arial\" SIZE=2 COLOR=\"#000080\">Hello <B>there</B></FONT>"
         "</BODY></HTML>",
         "<font face=\"Arial\" size=\"2\" color=\"#000080\">Hello <b>there</b></font>"},
        {"a<br>b<BR/>c", "a<br>b<br>c"},
        {"<i>x</i><u>y</u><s>z</s><sub>1</sub><sup>2</sup>", "<i>x</i><u>y</u><s>z</s><sub>1</sub><sup>2</sup>"},
        {"<a href=\"http://example.com/?a=1&amp;b=2\">link</a>",
         "<a href=\"http://example.com/?a=1&amp;b=2\">link</a>"},
        {"<a href=\"aim:goim?screenname=bob\">im</a>", "<a href=\"aim:goim?screenname=bob\">im</a>"},
        {"<span style=\"color: red; font-weight: bold\">x</span>",
         "<span style=\"color: red; font-weight: bold\">x</span>"},
        {"1 &lt; 2 &amp;&amp; 3 &gt; 2", "1 &lt; 2 &amp;&amp; 3 &gt; 2"},
        {"<font back=\"#ffff00\">marked</font>", "<font back=\"#ffff00\">marked</font>"},
        // Tags the list does not know give up their markup, not their text.
        {"<table><tr><td>cell</td></tr></table>", "cell"},
        {"<blink>still here</blink>", "still here"},
        // A link whose address is not allowed keeps its text.
        {"<a href=\"javascript:x()\">text</a>", "text"},
        {"<a href=\"http:///c:/windows/notepad.exe\">text</a>", "text"},
        {"<a href=\"vlm://settings\">text</a>", "text"},
        {"<img src=\"http://x/y.gif\" alt=\"pic\">after", "after"},
        // Unclosed tags are closed, so the view's document stays whole.
        {"<b>bold <i>both", "<b>bold <i>both</i></b>"},
    };
    // The comparison is exact, so any change in quoting, case or attribute order fails these
    // cases.
    for (const auto& c : cases)
        EXPECT_EQ(c.expected, SanitizeMessageHtml(std::string_view(c.input))) << c.input;
}

// Counts matches that may overlap, because each search resumes one character past the start of the
// last match; "aa" occurs 3 times in "aaaa".
size_t Occurrences(const std::string& text, const char* what)
{
    size_t count = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++count;
    return count;
}

TEST(HtmlSanitizerTest, DeepNestingAndHugeInputAreBounded)
{
    // Deep, but within what a message may hold: parsed, and only so many
    // tags written, each closed again.
    std::string deep;
    // 1500 SPAN tags that are never closed: "core" must survive, every written SPAN must be
    // closed, and no more than 64 may be written.
    for (int i = 0; i < 1500; ++i)
        deep += "<span>";
    deep += "core";
    std::string clean = SanitizeMessageHtml(std::string_view(deep));
    EXPECT_NE(std::string::npos, clean.find("core"));
    EXPECT_EQ(Occurrences(clean, "<span"), Occurrences(clean, "</span>"));
    EXPECT_LE(Occurrences(clean, "<span"), 64u);

    // Far more tags than any message has: shown as inert text, at once.
    deep.clear();
    // 20000 repeats of "<span><script>" make 40000 tags. None of them may come out as markup:
    // there must be no '<' at all, and the escaped script tag shows the input came back as text.
    for (int i = 0; i < 20000; ++i)
        deep += "<span><script>";
    clean = SanitizeMessageHtml(std::string_view(deep));
    EXPECT_EQ(std::string::npos, clean.find('<'));
    EXPECT_NE(std::string::npos, clean.find("&lt;script&gt;"));

    // 4 MiB of plain text must come out as exactly 65536 bytes, so longer bodies are cut to that
    // length.
    const std::string huge(4 * 1024 * 1024, 'x');
    EXPECT_EQ(64u * 1024u, SanitizeMessageHtml(std::string_view(huge)).size());
}

TEST(HtmlSanitizerTest, WideTextRoundTripsThroughUtf8)
{
    // Characters outside ASCII (ü, ß and ☺) must come back unchanged through the wide overload,
    // which converts to UTF-8 and back; an empty wide string stays empty.
    EXPECT_EQ(L"<b>gr\u00fc\u00dfe \u263a</b>", SanitizeMessageHtml(std::wstring_view(L"<b>gr\u00fc\u00dfe \u263a</b>")));
    EXPECT_EQ(L"", SanitizeMessageHtml(std::wstring_view(L"")));
}

TEST(HtmlToPlainTextTest, ShowsWhatAReaderSees)
{
    // Line breaks come from BR, DIV and P. Runs of whitespace shrink to one space and are trimmed
    // at both ends. Entities are decoded, script and style content is dropped, and an image shows
    // as its alt text.
    const struct {
        const char* input;
        const char* expected;
    } cases[] = {
        {"<font face=\"Arial\"><b>hello</b> there</font>", "hello there"},
        {"one<br>two<BR/>three", "one\ntwo\nthree"},
        {"<div>first</div><div>second</div>", "first\nsecond"},
        {"  lots \r\n of\t space  ", "lots of space"},
        {"1 &lt; 2 &amp;&amp; &quot;q&quot;", "1 < 2 && \"q\""},
        {"a<script>alert(1)</script><style>b{}</style>b", "ab"},
        {"smile <img src=\"x.gif\" alt=\":-)\"> now", "smile :-) now"},
        {"<p>para</p>tail", "para\ntail"},
        {"<b>unclosed <i>tags", "unclosed tags"},
        {"plain text, no markup", "plain text, no markup"},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.expected, HtmlToPlainText(std::string_view(c.input))) << c.input;

    // More tags than the parser is given: the text as it came, markup and all.
    std::string flood;
    // 3000 unclosed B tags. Unlike the sanitizer, which escapes such a flood, the plain-text
    // conversion returns it exactly as it came.
    for (int i = 0; i < 3000; ++i)
        flood += "<b>";
    EXPECT_EQ(flood, HtmlToPlainText(std::string_view(flood)));
    // The wide overload of the plain-text conversion keeps ü and ß.
    EXPECT_EQ(L"gr\u00fc\u00dfe", HtmlToPlainText(std::wstring_view(L"<i>gr\u00fc\u00dfe</i>")));
}

} // namespace
