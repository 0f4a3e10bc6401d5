#pragma once

#include "common/Messages.h"
#include "common/TextFormat.h"
#include "data/DbError.h"
#include "data/Lookups.h"
#include "masters/ui/PartnerControls.h"
#include "masters/ui/RegisterWindow.h"
#include "widgets/ui/Services.h"
#include "widgets/ui/WindowRegistry.h"

#include <QComboBox>
#include <QEvent>
#include <QLineEdit>
#include <QPushButton>

#include <algorithm>
#include <memory>

// The register window of customers or suppliers (Row: CustomerRow, SupplierRow): the detail
// page's shared boxes bound to their columns, the usual method with its code and class word and
// the button to its register, the postal code that fills in the address, and one list column that
// takes the width the others leave. The side adds its own box, terms shading, storage and report.
template <typename Row> class TPartnerRegister : public TRegisterOf<Row>, public PartnerControls {
protected:
    // wideColumn takes what the list's other columns leave, at least wideMinimum.
    TPartnerRegister(Services &services, QWidget *parent, PartnerPageSide side, int wideColumn, int wideMinimum)
        : TRegisterOf<Row>(services, parent), PartnerControls(std::move(side)), m_wideColumn(wideColumn),
          m_wideMinimum(wideMinimum)
    {
    }

    // Every shared control shows and takes its column, after the side's own; the method button
    // opens the method register where there is one.
    void bindPartnerFields()
    {
        auto &f = this->m_fields;
        f.code(ClsCode, &Row::ClsCode, QStringLiteral("ClsCode"));
        f.text(Companny, &Row::Companny, QStringLiteral("Companny"));
        f.text(Person, &Row::Person, QStringLiteral("Person"));
        f.phrase(Title, &Row::Title, QStringLiteral("Title"));
        f.text(ZipCode, &Row::ZipCode, QStringLiteral("ZipCode"));
        f.text(Address0, &Row::Address0, QStringLiteral("Address0"));
        f.text(Address1, &Row::Address1, QStringLiteral("Address1"));
        f.text(Address2, &Row::Address2, QStringLiteral("Address2"));
        f.text(Tel, &Row::Tel, QStringLiteral("Tel"));
        f.text(Fax, &Row::Fax, QStringLiteral("Fax"));
        f.text(eMail, &Row::eMail, QStringLiteral("eMail"));
        f.index(Fix_0, &Row::Fix_0, QStringLiteral("Fix_0"));
        f.number(Fix_1, &Row::Fix_1, QStringLiteral("Fix_1"));
        f.index(Fix_2, &Row::Fix_2, QStringLiteral("Fix_2"));
        f.number(Fix_3, &Row::Fix_3, QStringLiteral("Fix_3"));
        f.check(Fix2Uses, &Row::Fix2Uses, QStringLiteral("Fix2Uses"));
        f.number(Fix21, &Row::Fix21, QStringLiteral("Fix21"));
        f.index(Fix22, &Row::Fix22, QStringLiteral("Fix22"));
        f.number(Fix23, &Row::Fix23, QStringLiteral("Fix23"));
        f.key(Fix_4, &Row::Fix_4, QStringLiteral("Fix_4"));
        f.index(Taxjob, &Row::Taxjob, QStringLiteral("Taxjob"));
        f.index(TaxFrac, &Row::TaxFrac, QStringLiteral("TaxFrac"));
        f.money(FirstClaim, &Row::FirstClaim, QStringLiteral("FirstClaim"));
        f.text(Memo, &Row::Memo, QStringLiteral("Memo"));

        QObject::connect(HowtoButton, &QPushButton::clicked, this, [this] {
            openRegister(QStringLiteral("TfmClsHowto"));
            fillUsualMethods();
            this->m_fields.showColumn(QStringLiteral("Fix_4"), this->m_session.current());
            showUsualMethodWord();
        });
        const WindowRegistry *registry = this->services().registry;
        HowtoButton->setVisible(registry && registry->has(QStringLiteral("TfmClsHowto")));
    }

    // Opens a code register as a dialog, where the registry has it.
    void openRegister(const QString &windowClass)
    {
        if (!this->services().registry)
            return;
        if (std::unique_ptr<QDialog> dialog = this->services().registry->createDialog(windowClass, this->services(), this))
            dialog->exec();
    }

    void fillPartnerClasses()
    {
        if (Db *db = this->db())
            PartnerControls::fillPartnerClasses(*db);
    }
    void fillUsualMethods()
    {
        if (Db *db = this->db())
            PartnerControls::fillUsualMethods(*db);
    }
    void showUsualMethodWord() { PartnerControls::showUsualMethodWord(this->m_session.current().Fix_4); }

    QVariant keyOf(const Row &row) const override { return row.ID > 0 ? QVariant(row.ID) : QVariant(); }

    void recordSaved() override { fitWideColumn(); }
    void showEvent(QShowEvent *event) override
    {
        TRegisterOf<Row>::showEvent(event);
        fitWideColumn();
    }
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == ZipCode) {
            if (event->type() == QEvent::FocusIn)
                ZipCodeEnter();
            else if (event->type() == QEvent::FocusOut)
                ZipCodeExit();
        }
        return TRegisterOf<Row>::eventFilter(watched, event);
    }

private:
    void fitWideColumn()
    {
        DataGrid *grid = this->DBGrid1;
        int others = 0;
        for (int c = 0; c < int(grid->columns().size()); ++c)
            if (c != m_wideColumn)
                others += grid->columns()[size_t(c)].width;
        grid->setColWidth(m_wideColumn, std::max(m_wideMinimum, grid->viewport()->width() - others));
    }

    void ZipCodeEnter() { m_zipOnEntry = ZipCode->text(); }

    // A new postal code of the register fills in the prefecture and the city, asking first when an
    // address is there.
    void ZipCodeExit()
    {
        const QString zip = ZipCode->text();
        const auto &session = this->m_session;
        if (zip == m_zipOnEntry || !this->db() || session.readOnly() || !session.hasRecord())
            return;
        m_zipOnEntry = zip;
        std::optional<ZipAddress> found;
        try {
            found = LookupZipCode(*this->db(), zip);
        } catch (const std::exception &e) {
            ReportDbError(e);
            return;
        }
        if (!found)
            return;
        if (!session.current().Address1.isEmpty()
            && ShowMessage(MsgKind::Warning, MsgButtons::YesNo, QStringLiteral("住所を上書きしてよろしいですか？"))
                   != MsgAnswer::Yes)
            return;
        const QString pref = CutCp932(found->pref, columnBytes("Address0")).left(Address0->maxLength());
        const QString city = CutCp932(found->city, columnBytes("Address1")).left(Address1->maxLength());
        if (this->changeRecord([&](Row &r) {
                r.Address0 = pref;
                r.Address1 = city;
            })) {
            this->m_fields.showColumn(QStringLiteral("Address0"), session.current());
            this->m_fields.showColumn(QStringLiteral("Address1"), session.current());
        }
    }

    int m_wideColumn;
    int m_wideMinimum;
    QString m_zipOnEntry;
};
