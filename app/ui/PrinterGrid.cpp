/*
 * Shows the printer table as a four-column grid whose row 0 holds the column titles in place of
 * Qt's hidden headers, so printer entry i sits in grid row i + 1. setRows keeps a copy of the
 * entries and rebuilds the cells; the delegate colours each row from the cell texts, and a double
 * click emits namingRequested only when printerOfRow finds a model for that row.
 */
#include "app/ui/PrinterGrid.h"

#include "app/JobSettings.h"
#include "platform/CodePage.h"
#include "tools/ui/FormLayout.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyledItemDelegate>

namespace spoolar {

namespace {

constexpr int kMinimumRows = 15;
constexpr int kRowHeight = 20;
// Pixel widths of name, model, port and kind for a 1920-pixel screen, multiplied by the screen
// scale in the constructor.
constexpr int kColumnWidths[] = {197, 237, 279, 64};

QString cellText(const std::string& ansi)
{
    return QString::fromStdString(ansiToUtf8(ansi));
}

// Draws every cell as the program wants it, whatever the style would do.
class PrinterCellDelegate : public QStyledItemDelegate
{
public:
    explicit PrinterCellDelegate(const PrinterGrid& grid)
        : QStyledItemDelegate(nullptr), m_grid(grid)
    {
    }

    // Colours come from the grid's palette and the texts in columns 0 and 3, not from the stored
    // entries: row 0 is italic on a lighter background, kind "T" gives a blue background, the PDF
    // printer's name cyan text, and a blank name grey text.
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override
    {
        const int row = index.row();
        const QPalette& palette = m_grid.palette();
        QColor background = palette.color(QPalette::Base);
        QColor text = palette.color(QPalette::Text);
        bool italic = false;
        if (row == 0) {
            background = palette.color(QPalette::Button).lighter(120);
            italic = true;
        } else {
            const QString kind = m_grid.item(row, 3) ? m_grid.item(row, 3)->text() : QString();
            const QString name = m_grid.item(row, 0) ? m_grid.item(row, 0)->text() : QString();
            if (kind == "T")
                background = QColor(0, 0, 255);
            if (name == QString::fromLatin1(kPdfPrinterName.data(), kPdfPrinterName.size()))
                text = Qt::cyan;
            else if (name.trimmed().isEmpty())
                text = Qt::gray;
        }
        // The selected row stands out clearly on the dark grid: the accent colour, and grey
        // text turns light grey so it stays readable on it.
        const bool selected = row > 0 && (option.state & QStyle::State_Selected);
        if (selected) {
            background = palette.color(QPalette::Highlight);
            if (text == Qt::gray)
                text = Qt::lightGray;
        }
        painter->save();
        painter->fillRect(option.rect, background);
        QFont font = m_grid.font();
        font.setItalic(italic);
        painter->setFont(font);
        painter->setPen(text);
        painter->setClipRect(option.rect);
        // Inset two pixels and clipped, so a long text is cut at the cell's edge.
        painter->drawText(option.rect.adjusted(2, 2, 0, 0), Qt::AlignLeft | Qt::AlignTop,
                          index.data().toString());
        painter->restore();
    }

private:
    const PrinterGrid& m_grid;
};

} // namespace

PrinterGrid::PrinterGrid(QWidget* parent) : QTableWidget(kMinimumRows, 4, parent)
{
    // Parented to the grid so Qt deletes it together with the grid it refers to.
    auto* delegate = new PrinterCellDelegate(*this);
    delegate->setParent(this); // released with the grid
    setItemDelegate(delegate);
    horizontalHeader()->hide();
    verticalHeader()->hide();
    // Rows and columns grow with the window on screens wider than 1920 pixels.
    const double scale = screenScaleFactor();
    verticalHeader()->setMinimumSectionSize(1);
    verticalHeader()->setDefaultSectionSize(qRound(kRowHeight * scale));
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    for (int c = 0; c < 4; ++c)
        setColumnWidth(c, qRound(kColumnWidths[c] * scale));
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setShowGrid(true);
    setFont(QFont("Verdana", 10));
    // White text on medium grey, whatever the style's own colours are.
    QPalette colours = palette();
    colours.setColor(QPalette::Base, QColor(72, 72, 72));
    colours.setColor(QPalette::Text, Qt::white);
    colours.setColor(QPalette::Button, QColor(96, 96, 96));
    colours.setColor(QPalette::Highlight, QColor(0, 120, 212));
    setPalette(colours);
    setToolTip("Doppio click sulla riga di una stampante per assegnarne o cambiarne il nome");
    const char* headers[] = {"Nome", "Modello", "Connessa a...", ""};
    for (int c = 0; c < 4; ++c)
        setItem(0, c, new QTableWidgetItem(headers[c]));
    clearSelection();
    setCurrentItem(nullptr);
}

void PrinterGrid::setRows(const std::vector<PrinterRow>& rows)
{
    m_rows = rows;
    // One row per entry plus the title row, at least 15: 3 printers give 15 rows with rows 4 to 14
    // empty, and 20 printers give 21.
    setRowCount(std::max<int>(kMinimumRows, static_cast<int>(rows.size()) + 1));
    for (int r = 1; r < rowCount(); ++r) {
        const std::size_t i = static_cast<std::size_t>(r - 1);
        const bool filled = i < rows.size();
        const std::string cells[4] = {filled ? rows[i].userName : "", filled ? rows[i].model : "",
                                      filled ? rows[i].port : "", filled ? rows[i].kind : ""};
        for (int c = 0; c < 4; ++c)
            setItem(r, c, new QTableWidgetItem(cellText(cells[c])));
    }
    viewport()->update();
}

std::vector<PrinterRow> PrinterGrid::rows() const
{
    return m_rows;
}

void PrinterGrid::widenAddressColumn()
{
    // Column 2 fills the viewport after columns 0 and 1 and a 3-pixel margin, which pushes column
    // 3 past the right edge while horizontal scrolling is off: a viewport 800 wide with columns of
    // 197 and 237 gives 363.
    const int rest = viewport()->width() - columnWidth(0) - columnWidth(1) - 3;
    if (rest > 0)
        setColumnWidth(2, rest);
}

std::optional<std::string> PrinterGrid::printerOfRow(int row) const
{
    // Rows below 2, which include -1 from a click below the last row, and rows past the entries
    // give no value, as does a model that is blank after trimming; the value is the model text,
    // not the user name.
    const std::size_t i = static_cast<std::size_t>(row - 1);
    if (row < 2 || i >= m_rows.size())
        return std::nullopt;
    std::string name(trimBlanks(m_rows[i].model));
    if (name.empty())
        return std::nullopt;
    return name;
}

void PrinterGrid::keyPressEvent(QKeyEvent* event)
{
    // Only Up and Down reach the table; every other key is accepted and dropped, so typing or Page
    // Down never move the selection.
    if (event->key() == Qt::Key_Up || event->key() == Qt::Key_Down)
        QTableWidget::keyPressEvent(event);
    else
        event->accept();
}

void PrinterGrid::mouseDoubleClickEvent(QMouseEvent* event)
{
    const int row = rowAt(event->position().toPoint().y());
    // Scrolls back so column 0 is at the left edge, whether or not the row gets named.
    horizontalScrollBar()->setValue(0);
    if (printerOfRow(row))
        emit namingRequested(row);
    event->accept();
}

} // namespace spoolar
