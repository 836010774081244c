// Chart description and Chart.ini: the two-level lookup of the chart-wide settings, the series
// sections and their point entries.
#include "charts/ChartJob.h"

#include "platform/CodePage.h"
#include "platform/IniFile.h"
#include "platform/SplitString.h"
#include "platform/WinPath.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string>

namespace spoolar {

namespace {

// A value of the description when it has one, else of Chart.ini, else the default.
class SettingsLookup
{
public:
    SettingsLookup(const TIniFile& description, const TIniFile& chartIni)
        : m_description(description), m_chartIni(chartIni)
    {
    }

    std::int32_t integer(const char* section, const char* key, std::int32_t defaultValue) const
    {
        // The Chart.ini value is read first and passed as the default of the description read, so
        // the description wins, then Chart.ini, then the given default: with MaxPoints=30 only in
        // Chart.ini the result is 30, and with MaxPoints=20 also in the description it is 20.
        return m_description.ReadInteger(section, key,
                                         m_chartIni.ReadInteger(section, key, defaultValue));
    }
    bool boolean(const char* section, const char* key, bool defaultValue) const
    {
        return m_description.ReadBool(section, key,
                                      m_chartIni.ReadBool(section, key, defaultValue));
    }
    double real(const char* section, const char* key, double defaultValue) const
    {
        return m_description.ReadFloat(section, key,
                                       m_chartIni.ReadFloat(section, key, defaultValue));
    }
    std::string text(const char* section, const char* key, const char* defaultValue) const
    {
        return m_description.ReadString(section, key,
                                        m_chartIni.ReadString(section, key, defaultValue));
    }
    TColor colour(const char* section, const char* key) const
    {
        // Colours go through the same two-level text lookup, with "clBlack" as the last default
        // before ParseChartColor converts the text.
        return ParseChartColor(text(section, key, "clBlack"));
    }

private:
    const TIniFile& m_description;
    const TIniFile& m_chartIni;
};

// A size from the settings times the font scale factor, truncated toward zero.
int scaled(int size, double factor)
{
    // The product is truncated toward zero: size 9 with factor 1.5 gives 13.5, so 13, and -5 with
    // 1.5 gives -7.5, so -7.
    const double value = size * factor;
    // A NaN or infinite product leaves the size as read, unscaled.
    if (!std::isfinite(value))
        return size;
    // The clamp keeps the value inside int range before the cast.
    return static_cast<int>(std::clamp(std::trunc(value), -1.0e6, 1.0e6));
}

void loadFont(const SettingsLookup& lookup, const char* section, TChartFont& font, int size,
              bool bold, double factor)
{
    // The colour has no default parameter and falls back to "clBlack". The size default is scaled
    // along with any size read from the files. The font name is not touched here.
    font.color = lookup.colour(section, "Color");
    font.size = scaled(lookup.integer(section, "Size", size), factor);
    font.bold = lookup.boolean(section, "Bold", bold);
}

void loadAxis(const SettingsLookup& lookup, const char* variantSection, TChartAxis& axis,
              const char* axisSection, const char* labelsSizeKey, const char* titleSection,
              const char* labelsSection, const char* gridSection, double factor)
{
    // Axis keys come from the axis section, but the label size comes from the variant section, so
    // printer, fax and PDF can each set their own.
    axis.visible = lookup.boolean(axisSection, "Visible", true);
    axis.labels = lookup.boolean(axisSection, "Labels", true);
    axis.tickLength = lookup.integer(axisSection, "TickLength", 4);
    axis.labelsAngle = lookup.integer(axisSection, "LabelsAngle", 0);
    axis.labelsSeparation = lookup.integer(axisSection, "LabelsSeparation", 10);
    // With no key in either file the label size is 0.
    axis.labelsSize = lookup.integer(variantSection, labelsSizeKey, 0);
    // Hidden ticks stay on the page in white.
    if (!lookup.boolean(axisSection, "TickVisible", true))
        axis.tickColor = clWhite;
    // Minor ticks are switched off whatever the settings say.
    axis.minorTicksVisible = false;

    axis.title = lookup.text(titleSection, "Text", "");
    // Both axes default to a title angle of 90.
    axis.titleAngle = lookup.integer(titleSection, "Angle", 90);
    // Title and label fonts both default to size 8, bold.
    loadFont(lookup, titleSection, axis.titleFont, 8, true, factor);
    loadFont(lookup, labelsSection, axis.labelsFont, 8, true, factor);

    axis.grid.visible = lookup.boolean(gridSection, "Visible", true);
    axis.grid.color = lookup.colour(gridSection, "Color");
    // The grid style text is parsed and then cast to TPenStyle.
    axis.grid.style =
        static_cast<TPenStyle>(ParsePenStyle(lookup.text(gridSection, "Style", "psSolid")));
}

// A decimal number with "." as separator, as the float conversion of the chart job reads it.
double pointValue(const std::string& field)
{
    // from_chars does not take a leading '+', so one is stripped. A second '+' fails the front
    // check below. "+1.5" gives 1.5, while "++1" throws.
    std::string_view text(field);
    if (!text.empty() && text.front() == '+')
        text.remove_prefix(1);
    double value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // from_chars ignores the locale. "1,5" stops at the comma and fails the end check, and "inf"
    // or "nan" parse but fail isfinite. Empty text always throws.
    if (text.empty() || text.front() == '+' || ec != std::errc() ||
        end != text.data() + text.size() || !std::isfinite(value))
        throw ChartValueError("'" + ansiToUtf8(field) + "' non è un valore numerico valido");
    return value;
}

} // namespace

std::filesystem::path TChartJob::chartIniPath() const
{
    // Chart.ini lives in the program home, and its name is matched without regard to case.
    return resolveCaseInsensitive(m_context.host.paths.programHome() / "Chart.ini");
}

TChartJob::TChartScales TChartJob::LoadChartSettings(const std::filesystem::path& description,
                                                     int variant)
{
    // Both files are read afresh on every call: a description written a moment ago counts.
    return LoadChartSettings(TIniFile(description), TIniFile(chartIniPath()), variant);
}

TChartJob::TChartScales TChartJob::LoadChartSettings(const TIniFile& descriptionIni,
                                                     const TIniFile& chartIni, int variant)
{
    // This writes into *m_pChart, so CreateChart must have run first. It also sets m_iMaxPoints,
    // which PrintChart uses to step the pages.
    const SettingsLookup lookup(descriptionIni, chartIni);
    const char* var = chartVariantSection(variant);
    TChart& chart = *m_pChart;

    // Margins come from the shared "Chart" section, so every variant has the same margins. The
    // view, paging and scale keys come from the variant section.
    chart.marginLeft = lookup.integer("Chart", "MarginLeft", 3);
    chart.marginBottom = lookup.integer("Chart", "MarginBottom", 4);
    chart.marginTop = lookup.integer("Chart", "MarginTop", 4);
    chart.marginRight = lookup.integer("Chart", "MarginRight", 3);
    chart.view3D = lookup.boolean(var, "View3D", true);
    chart.view3DWalls = lookup.boolean(var, "View3DWalls", true);
    chart.chart3DPercent = lookup.integer(var, "Chart3DPercent", 15);
    // At least one point per page, so the pages advance; never more than can be read.
    m_iMaxPoints = std::clamp(lookup.integer(var, "MaxPoints", 50), 1, kNoLimit);
    TChartScales scales;
    // These two values are returned, not stored. PrintChart takes topPercent from the counting
    // pass to raise the scale maximum, and each page's fontScaleFactor for its series.
    scales.fontScaleFactor = lookup.real(var, "FontScaleFactor", 1.0);
    scales.topPercent = lookup.real(var, "TopPercent", 0.0);
    const double factor = scales.fontScaleFactor;

    TChartLegend& legend = chart.legend;
    legend.visible = lookup.boolean("Legend", "Visible", true);
    legend.alignment = static_cast<TLegendAlignment>(
        ParseLegendAlignment(lookup.text("Legend", "Alignment", "laRight")));
    legend.topPos = lookup.integer("Legend", "TopPos", 10);
    legend.colorWidth = lookup.integer("Legend", "ColorWidth", 12);
    legend.frame = lookup.boolean("Legend", "Frame", true);
    // The legend is the only font whose name is read.
    legend.font.name = lookup.text("Legend", "FontName", "Arial");
    loadFont(lookup, "Legend", legend.font, 8, false, factor);

    chart.title.setText(lookup.text("ChartTitle", "Text", ""));
    loadFont(lookup, "ChartTitle", chart.title.font, 8, true, factor);

    // The left axis takes HorizontalGrid and YLabelsSize; the bottom axis takes VerticalGrid and
    // XLabelsSize.
    loadAxis(lookup, var, chart.leftAxis, "LeftAxis", "YLabelsSize", "LeftAxisTitle",
             "LeftAxisLabels", "HorizontalGrid", factor);
    loadAxis(lookup, var, chart.bottomAxis, "BottomAxis", "XLabelsSize", "BottomAxisTitle",
             "BottomAxisLabels", "VerticalGrid", factor);
    return scales;
}

void TChartJob::addPoint(TChartSeries& series, std::vector<std::string>& marks,
                         const std::string& entry, bool blackWhite) const
{
    // Fields are split on ';' and trimmed, and their count decides the point: "Gen;1.5;1,5" gives
    // label "Gen", value 1.5 and mark "1,5". Every case that adds a point also adds exactly one
    // mark text, which keeps the indices GetChartMarkText uses aligned.
    const std::vector<std::string> fields = SplitString(entry, ";", SplitTrim::Trim);
    switch (fields.size()) {
    case 0:
        series.points.push_back({});
        marks.emplace_back();
        break;
    case 1:
        series.points.push_back({fields[0], std::nullopt, std::nullopt});
        marks.emplace_back();
        break;
    case 3:
        series.points.push_back({fields[0], pointValue(fields[1]), std::nullopt});
        marks.push_back(fields[2]);
        break;
    case 4: {
        // In black and white, the fourth field is not parsed and the point is black.
        const TColor colour = blackWhite ? clBlack : ParseChartColor(fields[3]);
        series.points.push_back({fields[0], pointValue(fields[1]), colour});
        marks.push_back(fields[2]);
        break;
    }
    // Nothing is added for these counts: no point and no mark text.
    default: // two fields, or five and more: no point
        break;
    }
}

void TChartJob::LoadChartSeries(const std::filesystem::path& description, int variant,
                                double fontScaleFactor)
{
    LoadChartSeries(TIniFile(description), TIniFile(chartIniPath()), variant, fontScaleFactor);
}

void TChartJob::LoadChartSeries(const TIniFile& descriptionIni, const TIniFile& chartIni,
                                int variant, double fontScaleFactor)
{
    const char* var = chartVariantSection(variant);
    TChart& chart = *m_pChart;
    // BlackWhite is read only from Chart.ini's variant section, never from the description.
    const bool blackWhite = chartIni.ReadInteger(var, "BlackWhite", 0) != 0;

    for (int n = 0;; ++n) {
        // Sections are tried as Serie0, Serie1 and so on, stopping at the first missing or keyless
        // one.
        const std::string section = "Serie" + std::to_string(n);
        // A section without keys counts as missing, and the numbers must follow each other.
        if (!descriptionIni.SectionHasKeys(section))
            break;
        const char* s = section.c_str();
        auto series = std::make_unique<TChartSeries>();
        const TColor colour =
            blackWhite ? clBlack
                       : ParseChartColor(descriptionIni.ReadString(s, "Color", "clBlack"));
        // The page's first point is saved because a pie series below overwrites m_iChartFirst. The
        // series still reads from this page's start.
        const std::int32_t first = m_iChartFirst;

        series->type = static_cast<TSeriesType>(
            ParseSeriesType(descriptionIni.ReadString(s, "SeriesType", "tsBarre")));
        if (series->type == TSeriesType::tsBarre) {
            series->multiBar = static_cast<TMultiBar>(
                ParseMultiBar(descriptionIni.ReadString(s, "MultiBar", "mbSides")));
            // Bar width comes from the series key, then Chart.ini's variant key, then 90.
            series->barWidthPercent = descriptionIni.ReadInteger(
                s, "BarWidthPercent", chartIni.ReadInteger(var, "BarWidthPercent", 90));
            // The Pattern key is used only in black and white; colour bars are always solid.
            series->pattern = blackWhite ? static_cast<TBrushStyle>(ParseBrushStyle(
                                               descriptionIni.ReadString(s, "Pattern", "bsSolid")))
                                         : TBrushStyle::bsSolid;
            series->color = colour;
        } else {
            // A pie takes every point and ends the paging after this page.
            m_iChartFirst = kNoLimit;
            // With m_iChartFirst at kNoLimit, PrintChart's step of adding MaxPoints moves past
            // every counted point and ends the loop. With the end at kNoLimit, points are read up
            // to a missing key or 9999, with no padding.
            m_iChartEnd = kNoLimit;
            // A pie is silver in black and white, else clDefault.
            series->color = blackWhite ? clSilver : clDefault;
            // A flat chart gets one empty title line for each pie series.
            if (!chart.view3D)
                chart.title.lines.emplace_back();
        }
        series->title = descriptionIni.ReadString(s, "Title", "");
        // The tag is the index into m_lstMarkTexts, which receives one list per series in the same
        // order.
        series->tag = n;
        // The callback captures this, so the chart must be freed before the job is; PrintChart's
        // FreeChart does that on each page and on errors.
        series->OnGetMarkText = [this](const TChartSeries& owner, int index, std::string& text) {
            GetChartMarkText(owner, index, text);
        };

        TChartMarks& marks = series->marks;
        // Mark settings come from the series key in the description, then the Chart.ini "Marks"
        // section, then the default. Bold differs in name: "MarkBold" in the series, "Bold" in
        // Chart.ini.
        auto markInteger = [&](const char* iniKey, const char* seriesKey, int defaultValue) {
            return descriptionIni.ReadInteger(s, seriesKey,
                                              chartIni.ReadInteger("Marks", iniKey, defaultValue));
        };
        auto markBool = [&](const char* iniKey, const char* seriesKey, bool defaultValue) {
            return descriptionIni.ReadBool(s, seriesKey,
                                           chartIni.ReadBool("Marks", iniKey, defaultValue));
        };
        marks.arrowLength = markInteger("MarkArrowLength", "MarkArrowLength", -20);
        marks.transparent = markBool("MarkTransparent", "MarkTransparent", true);
        marks.frame = markBool("MarkFrame", "MarkFrame", false);
        marks.arrow = markBool("MarkArrow", "MarkArrow", false);
        marks.font.color = ParseChartColor(descriptionIni.ReadString(
            s, "MarkColor", chartIni.ReadString("Marks", "MarkColor", "clBlack")));
        marks.font.size = markInteger("MarkSize", "MarkSize", 10);
        marks.font.bold = markBool("Bold", "MarkBold", true);
        // Scaling comes after the lookup: size 10 with factor 1.5 becomes 15, and the default
        // arrow of -20 becomes -30.
        marks.font.size = scaled(marks.font.size, fontScaleFactor);
        marks.arrowLength = scaled(marks.arrowLength, fontScaleFactor);

        std::vector<std::string> markTexts;
        // With first 50 and end 100 this reads Value50 to Value99, stopping early at the first
        // missing key.
        std::int32_t i = first;
        // The end is read afresh each time: a pie has just lifted it.
        while (i != m_iChartEnd && i < kNoLimit) {
            const std::string key = "Value" + std::to_string(i);
            if (!descriptionIni.ValueExists(s, key))
                break;
            addPoint(*series, markTexts, descriptionIni.ReadString(s, key, ""), blackWhite);
            ++i;
        }
        // Every bar series of a page has exactly MaxPoints slots, the last page too.
        if (m_iChartEnd != kNoLimit) {
            for (; i < m_iChartEnd; ++i) {
                series->points.push_back({});
                markTexts.emplace_back();
            }
        }
        // The mark list is pushed before the series is handed over, so the two stay at the same
        // index.
        m_lstMarkTexts.push_back(std::move(markTexts));
        chart.addSeries(std::move(series));
    }
}

} // namespace spoolar
