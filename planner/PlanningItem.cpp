/*
 * Turns one planning row into the display state of a board item. It first sets a time caption and
 * the progress link for any row, then replaces the caption when the row has a positive order
 * number. The plan window calls it from each day source's OnFieldsToItem handler.
 */
#include "planner/PlanningItem.h"

#include "board/PlannerItem.h"
#include "core/funclib.h"
#include "data/DataSet.h"

#include <QCoreApplication>

namespace {
QString formatCount(double value)
{
    // Up to 15 significant digits without trailing zeros: 12.0 gives "12", 2.5 gives "2.5".
    return QString::number(value, 'g', 15);
}
} // namespace

void planningRowToItem(const DataRow &fields, PlannerItem *item)
{
    item->ShowDeleteButton = false;
    item->AllowOverlap = true;
    const double total = fields.asFloat(QStringLiteral("OrderradAntal"));
    const double reported = fields.asFloat(QStringLiteral("OrderradAvrapporteradAntal"));
    // A zero total would divide by zero, so it counts as 0 percent; 3 of 4 gives 75.
    item->Completion = total == 0 ? 0 : RoundHalfEven(reported / total * 100);
    // Tests the rounded value: 1 of 1000 rounds to 0 and shows no bar.
    item->CompletionDisplay = item->Completion != 0 ? cdHorizontal : cdNone;
    // Must precede the append below, or refilling an item would repeat its link.
    item->Text.clear();
    item->CaptionType = ctTimeText;
    item->CaptionKeepLength = 0;
    item->FixedPos = false;
    const QString order = fields.asString(QStringLiteral("OrderhuvudId"));
    const QString beteckning = fields.asString(QStringLiteral("Beteckning"));
    item->CaptionText = beteckning + QLatin1Char(' ') + order;
    item->CaptionFont.setBold(true);
    item->CaptionFont.setItalic(false);
    item->CaptionFont.setUnderline(false);
    item->CaptionFont.setStrikeOut(false);
    // The href carries the order number that PL_ItemAnchorClick passes to OpenOrderInfo.
    item->Text.append(QStringLiteral("<br><b><h1><A href=\"") + order + QStringLiteral("\">(") + formatCount(reported)
                      + QLatin1Char('/') + formatCount(total) + QStringLiteral(")</A></b></h1><br><br>"));
    item->AccessibleNote = QCoreApplication::translate("TfrmPlanner", "%1 av %2 rader rapporterade")
                               .arg(formatCount(reported), formatCount(total));
    item->SelectFontColor = clBlack;
    if (fields.asInteger(QStringLiteral("OrderhuvudId")) > 0) {
        const QString color = fields.asString(QStringLiteral("COLOR"));
        if (!color.isEmpty())
            item->CaptionBkg = HexToTColor(color);
        item->CaptionType = ctText;
        item->CaptionText = order + QStringLiteral("  ") + beteckning;
        // The order number is never cut: the designation gives way first.
        item->CaptionKeepLength = int(order.size());
        item->Shadow = false;
    }
}
