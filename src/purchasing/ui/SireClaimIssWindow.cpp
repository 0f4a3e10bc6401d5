/*
 * Sets up the shared closing window for suppliers: the constructor passes the supplier side and
 * the words built here to ClosingWindow and adds no behaviour of its own.
 */
#include "purchasing/ui/SireClaimIssWindow.h"

#include "purchasing/SireClaimClosing.h"

namespace {

// A free function rather than a member, because it runs while the base class's arguments are
// evaluated, before any part of the window exists.
ClosingWindowWords statementWords()
{
    ClosingWindowWords w;
    w.objectName = QStringLiteral("fmSireClaimIss");
    w.title = QStringLiteral("支払締切");
    w.issueButton = QStringLiteral("支払書発行");
    w.partnerCaption = QStringLiteral("仕 入 先");
    w.listCaptions = {QStringLiteral("仕入先No"), QStringLiteral("仕入先"), QStringLiteral("仕入額"),
                      QStringLiteral("支払予定日"), QStringLiteral("仕入先ID")};
    w.totalsCaptions = {QStringLiteral("前回未払額"), QStringLiteral("今回支払額"), QStringLiteral("繰越金額"),
                        QStringLiteral("今回仕入額"), QStringLiteral("消費税等"),   QStringLiteral("今回仕入額計"),
                        QStringLiteral("今回未払額")};
    w.itemCaption = QStringLiteral("材料名");
    w.helpContext = 112;
    return w;
}

} // namespace

TfmSireClaimIss::TfmSireClaimIss(Services &services, QWidget *parent)
    : ClosingWindow(services, SupplierClosingSide(), statementWords(), parent)
{
}
