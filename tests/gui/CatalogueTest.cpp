// Every text the window shows of its own goes through tr() where Qt's translation tools
// find it: each is in the catalogue that lupdate makes from the window's sources at build
// time. A text built at run time, or taken from the engine, is missing from it.
#include "JobWords.h"
#include "StatusLineView.h"
#include "WindowLoader.h"
#include "engine/JobDescription.h"
#include "engine/OutputLayout.h"
#include "support/Files.h"
#include "support/TempDir.h"

#include <QAbstractButton>
#include <QAction>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QSet>
#include <QSettings>
#include <QXmlStreamReader>
#include <QtTest>
#include <sys/stat.h>

using namespace quorvel;
using namespace quorvel::test;

namespace {

constexpr uint64_t kSmallPart = 64 * 1024;

// The source texts of the catalogue, as tr() is given them.
QSet<QString> catalogueTexts()
{
    QFile file(QStringLiteral(QUORVEL_CATALOGUE_PATH));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QSet<QString> texts;
    QXmlStreamReader reader(&file);
    while (!reader.atEnd()) {
        if (reader.readNext() == QXmlStreamReader::StartElement && reader.name() == u"source")
            texts.insert(reader.readElementText());
    }
    return texts;
}

// The texts of the window as it stands: its title, every menu, action, button and label,
// and every tool tip. The status and detail lines show the engine's sentences and the
// user's paths, so they are not among them.
QStringList windowTexts(QWidget& window)
{
    QStringList texts{window.windowTitle()};
    for (QWidget* widget : window.findChildren<QWidget*>()) {
        if (qobject_cast<StatusLineView*>(widget) ||
            qobject_cast<StatusLineView*>(widget->parent()))
            continue;
        texts << widget->toolTip();
        if (auto* button = qobject_cast<QAbstractButton*>(widget))
            texts << button->text();
        else if (auto* label = qobject_cast<QLabel*>(widget))
            texts << label->text();
        else if (auto* menu = qobject_cast<QMenu*>(widget))
            texts << menu->title();
    }
    for (QAction* action : window.findChildren<QAction*>()) {
        if (action->isSeparator())
            continue;
        texts << action->text();
        // An action with no tool tip of its own answers its text without the mnemonic.
        if (action->toolTip() != QString(action->text()).remove(QLatin1Char('&')))
            texts << action->toolTip();
    }
    texts.removeAll(QString());
    return texts;
}

// The folder a split into small parts leaves: complete, or with "00" still holding two
// parts, as a split in place that stopped leaves it.
void writeSplitFolder(const std::string& folder, bool stopped)
{
    QVERIFY(::mkdir(folder.c_str(), 0755) == 0);
    const std::string part(kSmallPart, 'x');
    writeFile(partPath(folder, 0), stopped ? part + part : part);
    writeFile(partPath(folder, stopped ? 2 : 1), part);
    if (!stopped)
        writeFile(partPath(folder, 2), "tail");
}

}  // namespace

class CatalogueTest : public QObject {
    Q_OBJECT

private:
    QSet<QString> catalogue_;
    // Where the window keeps its settings here: never the user's own.
    TempDir settingsDir_;

    void verifyInCatalogue(const QStringList& texts)
    {
        for (const QString& text : texts) {
            if (!catalogue_.contains(text))
                QFAIL(qPrintable(QStringLiteral("missing from the catalogue: \"%1\"").arg(text)));
        }
    }

private slots:
    void initTestCase()
    {
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope,
                           QString::fromStdString(settingsDir_.path()));
        catalogue_ = catalogueTexts();
        QVERIFY2(!catalogue_.isEmpty(), "the catalogue was not made: " QUORVEL_CATALOGUE_PATH);
    }

    // Each kind's words, with their placeholders left in.
    void everyJobWordIsInTheCatalogue()
    {
        for (const JobKind kind : jobKinds()) {
            QStringList texts{jobWords::noun(kind)};
            texts << jobWords::running(kind, QStringLiteral("%1"), QStringLiteral("%2"));
            if (const std::optional<jobWords::MenuEntry> entry = jobWords::menuEntry(kind))
                texts << entry->title << entry->toolTip;
            texts.removeAll(QString());
            verifyInCatalogue(texts);
            // A job of a folder says on the status line what runs; a split tells it itself.
            QCOMPARE(jobWords::running(kind, {}, {}).isEmpty(), !describe(kind).takesFolder);
        }
    }

    // At rest, with a complete folder chosen, and with a stopped one.
    void everyTextOfTheWindowIsInTheCatalogue()
    {
        TempDir dir;
        writeSplitFolder(dir / "Complete_split.nsp", false);
        writeSplitFolder(dir / "Stopped_split.nsp", true);
        ControllerSetup setup;
        setup.splitSize = kSmallPart;
        LoadedWindow loaded = loadMainWindow(setup);
        verifyInCatalogue(windowTexts(*loaded.window));
        for (const char* folder : {"Complete_split.nsp", "Stopped_split.nsp"}) {
            loaded.controller->openPath(QString::fromStdString(dir / folder));
            QStringList texts = windowTexts(*loaded.window);
            // "NAME — Quorvel": the chosen item's name before the catalogue's title.
            texts.removeFirst();
            verifyInCatalogue(texts);
        }
    }
};

QTEST_MAIN(CatalogueTest)
#include "CatalogueTest.moc"
