#include "app/OpenDatabase.h"

#include "app/MainActions.h"
#include "common/RunFlags.h"
#include "common/MainStatus.h"
#include "common/Messages.h"
#include "data/DataModule.h"
#include "data/DbError.h"
#include "data/Schema.h"
#include "data/SchemaAdditions.h"
#include "data/WriteRights.h"

#include <functional>

namespace {

bool fail(MainWindowState &window, const QString &message)
{
    if (!message.isEmpty())
        ShowMessage(MsgKind::Warning, MsgButtons::Ok, message);
    window.setCaption(QString::fromUtf16(MainDesignCaption));
    window.setActionState(StateNoDatabase);
    return false;
}

// Work of the open that the database can do without: a failure is told and the open goes on.
// False when another seat holding the database kept the work from running; that stops nothing
// else, and the caller says so (not that everything is stopped).
bool doOnTheSide(Tdm &dm, const std::function<void()> &work)
{
    try {
        work();
    } catch (const DbError &e) {
        if (e.kind() == DbErrorKind::RelatedBusy)
            return false;
        dm.reportError(e);
    } catch (const std::exception &e) {
        dm.reportError(e);
    }
    return true;
}

} // namespace

bool OpenDatabaseSequence(Tdm &dm, MainWindowState &window, const TVersionInfo &version)
{
    BusyGuard busy(dm.flags);
    if (!busy.acquired())
        return false;

    if (!dm.connectDatabase()) {
        dm.fallBackToLocal();
        ShowStoreStatus(QString());
        return fail(window, QString());
    }
    // The database now attached answers: a server lost earlier in the run is no longer the one in
    // use.
    dm.flags.ServerLost = false;
    ShowStoreStatus(dm.locationText());

    Db &db = *dm.db();
    const int dbVersion = DetectDbVersion(db);
    if (dbVersion == 0)
        return fail(window, QString::fromUtf16(NoDataToMaintainText)); // an empty database: how its tables are made
    if (dbVersion != 210)
        return fail(window, QStringLiteral("機能拡張のため更新処理が必要です。\r\n[保守]―[更新]を実行する必要があります。"));
    if (RequiredTableMissing(db))
        return fail(window, QStringLiteral("接続に失敗しました。必要とするデータが揃っていません。"));
    if (!TablesAtCurrentVersion(db))
        return fail(window, QStringLiteral("接続に失敗しました。テーブルバージョンが一致していません。"));

    // Indexes and tables added to the schema since the database was made (the one-closing-per-period
    // keys of the invoice and payment statement records, say) are made now, by a user who may create
    // them (on a server the owner; a clerk opens the database without them, saying nothing). The
    // database works without them, so a failure is shown and the open goes on; the next open tries
    // again. So is a SQLite file of earlier builds, whose text columns declared the program's own
    // collation: its tables are rebuilt without it, so that any SQLite tool can read the file.
    if (CanModifyCardtbl(db)) {
        QStringList leftForLater;
        if (!doOnTheSide(dm, [&db] { RebuildCollatedTables(db); }))
            leftForLater << QStringLiteral("以前の形式のテーブルの作り直し");
        const bool mayCreate = !HasNoWriteRight(db);
        if (mayCreate && !doOnTheSide(dm, [&db] { AddMissingIndexes(db); }))
            leftForLater << QStringLiteral("索引の追加");
        if (mayCreate && !doOnTheSide(dm, [&db] { AddMissingTables(db); }))
            leftForLater << QStringLiteral("テーブルの追加");
        if (!leftForLater.isEmpty())
            ShowMessage(MsgKind::Warning, MsgButtons::Ok,
                        QStringLiteral("別のユーザーがデータベースを使用中のため、%1を今回は行いませんでした。\n"
                                       "データベースはこのまま開きます。次に開くときに改めて行います。")
                            .arg(leftForLater.join(u'、')));
    }

    // The shared data must load, or the database is not usable: no half-open state.
    try {
        dm.reload();
    } catch (const std::exception &e) {
        dm.reportError(e);
        return fail(window, QString());
    }
    window.setCaption(BuildMainCaption(version, dm.storeName()));
    window.setActionState(StateDatabaseOpen);
    // A database this user may only read says so beside its location.
    if (!CanModifyCardtbl(db))
        ShowStoreStatus(dm.locationText() + QString::fromUtf16(ReadOnlyStatusSuffix));
    return true;
}
