// The subtitle style dialog on the real hub and playback object, with the real colour and font
// dialogs, as it shows in the picture; and the settings dialog's part in it. Style sends are counted
// at the codec boundary: the call is wrapped at link time, recorded and passed on to the real library.
#include "modaldriver.h"
#include "playbackrig.h"

#include "settings_dialog/qsettingdlg.h"
#include "settings_dialog/qsubtitleform.h"
#include "settings_dialog/qsubtitlesettingdlg.h"
#include "toolkit/qzrbasebutton.h"
#include "toolkit/qzrbaseslider.h"
#include "toolkit/qzrbuttonextend.h"
#include "toolkit/qzrdoublespinbox.h"
#include "toolkit/qzrlineeditex.h"

#include <QColorDialog>
#include <QFontDialog>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Red text on the picture; light text on it, and light text with no red.
bool redText(const QImage &picture)
{
    return PlaybackRig::textPixels(picture, -1, true) > 100;
}

bool lightText(const QImage &picture)
{
    return PlaybackRig::textPixels(picture, -1) > 100;
}

bool lightTextOnly(const QImage &picture)
{
    return PlaybackRig::textPixels(picture, -1, true) == 0 && lightText(picture);
}

// This counts the calls that reached the codec's style entry point. init and several tests set it
// to zero right before the step they measure, so sends made during setup are not counted.
int g_styleSends = 0;
}

extern "C" {
void __real_codecBeginSubtitleStyle(uint64_t);
// Calls to codecBeginSubtitleStyle arrive here through the linker's symbol wrapping, and __real_
// names the library's own function. The call is counted first and then forwarded, so the style
// still reaches the player and the picture checks can see it.
void __wrap_codecBeginSubtitleStyle(uint64_t player)
{
    ++g_styleSends;
    __real_codecBeginSubtitleStyle(player);
}
}

namespace {

// These colours use the packed form that the hub's record fields hold, with alpha in the top byte,
// so they can be compared with those fields directly.
const unsigned int White = 0xFFFFFFFF;
const unsigned int Red = 0xFFFF0000;

// The colour of a colour button's patch.
QColor patch(QZRButtonExtend *button)
{
    const QImage image = button->grab().toImage();
    // The sample point is in logical pixels and is scaled by the device pixel ratio. At a ratio of
    // 2 it reads pixel (24, 20) of the grab, which is the same spot on the button.
    return image.pixelColor(QPoint(12, 10) * image.devicePixelRatio());
}

}

// initTestCase opens one rig for all tests. init builds a fresh settings dialog and style dialog
// for each test, and cleanup deletes them.
class tst_QSubtitleSettingDlg : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void loadingSendsNothing_data();
    void loadingSendsNothing();
    void colourInThePicture();
    void colourDialogClosedWithoutAChoice();
    void resetKeepsSizeAndLines();
    void fontDialog_data();
    void fontDialog();
    void spinBoxes();
    void keys();
    void pagesFollowKeepAndRevert();
    void stayOnTop();

private:
    // style() reads the live record that the codec follows. savedStyle() reads the kept copy that
    // Cancel restores. Together they tell a live change apart from a kept one.
    SubtitleSettings style() { return m_rig.read(&QMediaSettingManager::getSubtitleSettings); }
    SubtitleSettings savedStyle() { return m_rig.read(&QMediaSettingManager::getSubtitleSettingsTemp); }
    template <class T>
    T *control(const char *name)
    {
        return m_style->findChild<T *>(name);
    }
    // Brings the style dialog up as the user does: the subtitle page's font button.
    void openStyle()
    {
        // The style dialog is opened by clicking the page's button, not by calling show on it, so
        // whatever that button's handler loads also runs.
        m_dialog->setSelectedTag(2);
        m_dialog->show();
        m_dialog->findChild<QSubtitleForm *>()->findChild<QZRBaseButton *>("m_btnSetSubtitleFont")->click();
    }
    void chooseColour(const char *button, QColor colour)
    {
        // The callback answers the colour dialog that the click opens. A valid colour is set and
        // accepted. An invalid QColor stands for closing the dialog without a choice, which takes
        // the reject path.
        ModalDriver<QColorDialog> driver([&](QColorDialog *dialog) {
            if (colour.isValid()) {
                dialog->setCurrentColor(colour);
                static_cast<QDialog *>(dialog)->accept();
            } else {
                dialog->reject();
            }
        });
        control<QZRButtonExtend>(button)->click();
        // This fails if no colour dialog came up, so a button that opens nothing is not mistaken
        // for a rejected choice.
        QVERIFY(driver.answered());
    }

    PlaybackRig m_rig;
    QTemporaryDir m_folder;
    std::unique_ptr<QSettingDlg> m_dialog;
    // This object is owned by m_dialog as its child. It is held only as a raw pointer and is
    // cleared in cleanup.
    QSubtitleSettingDlg *m_style = nullptr;
};

void tst_QSubtitleSettingDlg::initTestCase()
{
    QVERIFY(m_folder.isValid());
    QFile file(m_folder.filePath("styled.srt"));
    QVERIFY(file.open(QIODevice::WriteOnly));
    // The file has one cue from 0 to 4 seconds, so the paused picture at the start shows the line.
    file.write("1\n00:00:00,000 --> 00:00:04,000\nStyled line\n");
    file.close();
    QVERIFY(m_rig.open("subs.mkv"));
}

// The settings dialog with its style dialog, as the main window makes them, over a line of text
// from a subtitle file shown in the paused picture.
void tst_QSubtitleSettingDlg::init()
{
    // Each test starts from default media settings, so a style kept by an earlier test does not
    // leak into the next one.
    m_rig.hub->setMediaSettting(MediaSettting());
    QList<SubltItemInfo> entries{{"Disable", ""}, {"(styled)[SRT]", m_folder.filePath("styled.srt").toStdString()}};
    m_rig.hub->setSubltItemInfoListAll(entries);
    SubtitleValue_Info selection;
    selection.m_embeddedCount = 5;
    selection.m_subtitleIndex = 7;
    // The selection points at the file entry by its item data, which is the path of styled.srt.
    selection.m_itemData = entries.last().m_itemData;
    m_rig.hub->setSubtitleAll(selection);

    m_dialog.reset(new QSettingDlg);
    // Passing the settings dialog as the parent makes the style dialog its child, so resetting
    // m_dialog deletes the style dialog as well.
    m_style = new QSubtitleSettingDlg(m_dialog.get());
    m_style->setSettingManager(m_rig.hub.get());
    m_dialog->setSettingManager(m_rig.hub.get());
    m_dialog->setSubtitleSettingDlg(m_style);
    // This waits until the line shows in light text, and only then clears the counter, so loading
    // the subtitle itself is not counted.
    QVERIFY(lightText(m_rig.pictureOnce(lightText)));
    g_styleSends = 0;
}

void tst_QSubtitleSettingDlg::cleanup()
{
    m_dialog.reset();
    // The style dialog was deleted with its parent, so the pointer is cleared and no later test
    // can reach a deleted object.
    m_style = nullptr;
}

void tst_QSubtitleSettingDlg::loadingSendsNothing_data()
{
    QTest::addColumn<double>("offset");
    QTest::addColumn<double>("outline");
    QTest::addColumn<double>("spacing");
    // The second and third rows hold values with a third decimal, and the second row's spacing is
    // negative.
    QTest::newRow("defaults") << 0.5 << 1.0 << 0.0;
    QTest::newRow("rounded by a little") << 0.505 << 1.004 << -2.996;
    QTest::newRow("rounded by a hundredth") << 0.495 << 2.005 << 3.005;
}

void tst_QSubtitleSettingDlg::loadingSendsNothing()
{
    QFETCH(double, offset);
    QFETCH(double, outline);
    QFETCH(double, spacing);
    SubtitleSettings record;
    record.m_shadowOffset = offset;
    record.m_outlineSize = outline;
    record.m_spacingH = spacing;
    record.m_spacingV = spacing;
    record.m_fontColour = 0xFF102030;
    // The record is written before the dialog opens and the counter is cleared afterwards, so only
    // what opening and reloading send gets measured.
    m_rig.hub->setSubtitleSettingsAll(record);
    g_styleSends = 0;
    // The first showing loads, and so does the settings dialog's reload.
    openStyle();
    QVERIFY(m_style->isVisible());
    m_dialog->updateFrom();
    QCOMPARE(g_styleSends, 0);
    // These comparisons are exact: the stored values come back unchanged, so any rounding shown in
    // the controls was never written into the record.
    QCOMPARE(style().m_shadowOffset, offset);
    QCOMPARE(style().m_spacingV, spacing);
    QVERIFY(qAbs(control<QZRDoubleSpinBox>("m_dspOutlineSize")->value() - outline) <= 0.01);
    // rgb() ignores the alpha byte, so only the colour of the patch is compared.
    QCOMPARE(patch(control<QZRButtonExtend>("m_btnTextColor")).rgb(), QColor(0x10, 0x20, 0x30).rgb());
}

void tst_QSubtitleSettingDlg::colourInThePicture()
{
    openStyle();
    QVERIFY(m_style->isVisible());
    // Centred over the settings dialog.
    QTRY_COMPARE_WITH_TIMEOUT(m_style->geometry().center(), m_dialog->geometry().center(), 5000);

    // A choice changes the live record and the picture at once, while the kept copy stays white
    // until OK is pressed.
    chooseColour("m_btnTextColor", Qt::red);
    QCOMPARE(style().m_fontColour, Red);
    QCOMPARE(savedStyle().m_fontColour, White);
    QCOMPARE(patch(control<QZRButtonExtend>("m_btnTextColor")), QColor(Qt::red));
    QVERIFY(redText(m_rig.pictureOnce(redText)));

    // Cancel: white again in the hub, on the button and in the picture.
    control<QZRBaseButton>("m_btnCancel")->click();
    QVERIFY(!m_style->isVisible());
    // Cancel restores the live record from the kept copy, and the button's patch follows it.
    QCOMPARE(style().m_fontColour, White);
    QCOMPARE(patch(control<QZRButtonExtend>("m_btnTextColor")), QColor(Qt::white));
    // lightTextOnly rejects any red pixel, so a picture that still holds some red text fails.
    QVERIFY(lightTextOnly(m_rig.pictureOnce(lightTextOnly)));

    // OK keeps red, also through the settings dialog's close button.
    openStyle();
    chooseColour("m_btnTextColor", Qt::red);
    control<QZRBaseButton>("m_btnOK")->click();
    QVERIFY(!m_style->isVisible());
    QCOMPARE(savedStyle().m_fontColour, Red);
    // The settings dialog's close button is found by its tooltip and by having that dialog as its
    // direct parent, so a "Close" button inside a child page is not clicked.
    for (QZRBaseButton *button : m_dialog->findChildren<QZRBaseButton *>()) {
        if (button->toolTip() == "Close" && button->parentWidget() == m_dialog.get())
            button->click();
    }
    QVERIFY(!m_dialog->isVisible());
    QCOMPARE(style().m_fontColour, Red);
    QVERIFY(redText(m_rig.pictureOnce(redText)));

    // The close button of the style dialog reverts like Cancel.
    openStyle();
    chooseColour("m_btnOutlineColor", Qt::blue);
    QCOMPARE(style().m_outlineColour, 0xFF0000FFu);
    // The close button reverts only to the last kept record: the outline goes back to its previous
    // value, while the red that OK kept stays.
    control<QZRBaseButton>("m_btnClose")->click();
    QVERIFY(!m_style->isVisible());
    QCOMPARE(style().m_outlineColour, 0xFF000000u);
    QCOMPARE(style().m_fontColour, Red);
}

void tst_QSubtitleSettingDlg::colourDialogClosedWithoutAChoice()
{
    openStyle();
    chooseColour("m_btnShadowColor", QColor());
    // A rejected dialog leaves the shadow colour as it was and sends nothing.
    QCOMPARE(style().m_shadowColour, 0x80000000u);
    QCOMPARE(g_styleSends, 0);
}

void tst_QSubtitleSettingDlg::resetKeepsSizeAndLines()
{
    SubtitleSettings record;
    record.m_pointSize = 30;
    record.m_bold = 1;
    record.m_italic = 1;
    record.m_underline = 1;
    record.m_strikeOut = 1;
    record.m_fontName = "DejaVu Serif";
    record.m_fontColour = Red;
    record.m_shadowColour = 0xFF00FF00;
    record.m_outlineColour = 0xFF0000FF;
    record.m_shadowOffset = 3;
    record.m_outlineSize = 4;
    record.m_spacingH = 2;
    record.m_spacingV = -2;
    record.m_alpha = 200;
    record.m_position = 16;
    record.m_delay = -0.25;
    // Every field is set away from its default, so the checks below can tell a reset field from a
    // kept one.
    m_rig.hub->setSubtitleSettingsAll(record);
    openStyle();
    QCOMPARE(control<QZRBaseButton>("m_btnFont")->text(), QString("DejaVu Serif"));
    QVERIFY(redText(m_rig.pictureOnce(redText)));

    // Reset restores the colours, shadow, outline, spacing and font name to the defaults. Point
    // size, the font's lines, alpha, position and delay keep their values.
    control<QZRBaseButton>("m_btnReset")->click();
    const SubtitleSettings after = style();
    const SubtitleSettings defaults;
    QCOMPARE(after.m_fontColour, defaults.m_fontColour);
    QCOMPARE(after.m_shadowColour, defaults.m_shadowColour);
    QCOMPARE(after.m_outlineColour, defaults.m_outlineColour);
    QCOMPARE(after.m_shadowOffset, defaults.m_shadowOffset);
    QCOMPARE(after.m_outlineSize, defaults.m_outlineSize);
    QCOMPARE(after.m_spacingH, 0.0);
    QCOMPARE(after.m_spacingV, 0.0);
    QCOMPARE(after.m_fontName, std::string());
    // Each difference must be zero. A failure here shows that some field moved but not which one.
    for (int kept : {after.m_pointSize - 30, after.m_bold - 1, after.m_italic - 1, after.m_underline - 1,
                     after.m_strikeOut - 1, after.m_alpha - 200, after.m_position - 16})
        QCOMPARE(kept, 0);
    QCOMPARE(after.m_delay, -0.25);
    // An empty font name shows as "Default" on the font button.
    QCOMPARE(control<QZRBaseButton>("m_btnFont")->text(), QString("Default"));
    QCOMPARE(control<QZRDoubleSpinBox>("m_dspShadowOff")->value(), 0.5);
    QCOMPARE(patch(control<QZRButtonExtend>("m_btnTextColor")), QColor(Qt::white));
    QVERIFY(lightTextOnly(m_rig.pictureOnce(lightTextOnly)));
}

void tst_QSubtitleSettingDlg::fontDialog_data()
{
    QTest::addColumn<QString>("family");
    QTest::addColumn<int>("weight");
    QTest::addColumn<bool>("italic");
    QTest::addColumn<int>("bold");
    // The last column is the bold flag that the record should store for the given weight: Bold
    // gives 1 and Normal gives 0.
    QTest::newRow("bold") << "DejaVu Serif" << int(QFont::Bold) << false << 1;
    QTest::newRow("book, slanted") << "DejaVu Sans" << int(QFont::Normal) << true << 0;
}

void tst_QSubtitleSettingDlg::fontDialog()
{
    QFETCH(QString, family);
    QFETCH(int, weight);
    QFETCH(bool, italic);
    QFETCH(int, bold);
    openStyle();
    // Underline is set and strike-out is left off, so the checks cover both of the font's lines.
    QFont chosen(family, 24, weight, italic);
    chosen.setUnderline(true);
    {
        // This uses the same driver pattern as chooseColour, answering the font dialog that the
        // click opens.
        ModalDriver<QFontDialog> driver([&](QFontDialog *dialog) {
            dialog->setCurrentFont(chosen);
            static_cast<QDialog *>(dialog)->accept();
        });
        control<QZRBaseButton>("m_btnFont")->click();
        QVERIFY(driver.answered());
    }
    const SubtitleSettings after = style();
    QCOMPARE(QString::fromStdString(after.m_fontName), family);
    QCOMPARE(after.m_pointSize, 24);
    QCOMPARE(after.m_bold, bold);
    QCOMPARE(after.m_italic, int(italic));
    QCOMPARE(after.m_underline, 1);
    QCOMPARE(after.m_strikeOut, 0);
    QCOMPARE(control<QZRBaseButton>("m_btnFont")->text(), family);
    // The font button shows the chosen family both as its text and in its own font.
    QCOMPARE(control<QZRBaseButton>("m_btnFont")->font().family(), family);

    // A font dialog closed without confirming changes nothing.
    g_styleSends = 0;
    {
        // The dialog first moves to another font and is then rejected, so the check shows that the
        // current font of a rejected dialog is not taken.
        ModalDriver<QFontDialog> driver([](QFontDialog *dialog) {
            dialog->setCurrentFont(QFont("DejaVu Sans Mono", 9));
            dialog->reject();
        });
        control<QZRBaseButton>("m_btnFont")->click();
        QVERIFY(driver.answered());
    }
    QCOMPARE(QString::fromStdString(style().m_fontName), family);
    QCOMPARE(g_styleSends, 0);
}

void tst_QSubtitleSettingDlg::spinBoxes()
{
    openStyle();
    // Each spin box is paired with its record field through a pointer to member, so one loop can
    // check all four.
    const QList<QPair<const char *, double SubtitleSettings::*>> boxes{
        {"m_dspShadowOff", &SubtitleSettings::m_shadowOffset},
        {"m_dspOutlineSize", &SubtitleSettings::m_outlineSize},
        {"m_dspSpacingH", &SubtitleSettings::m_spacingH},
        {"m_dspSpacingV", &SubtitleSettings::m_spacingV},
    };
    for (const auto &box : boxes) {
        QZRDoubleSpinBox *spinBox = control<QZRDoubleSpinBox>(box.first);
        const double before = style().*box.second;
        spinBox->stepUp();
        // One step adds 0.1 to the field. The expected value is computed the same way, as before +
        // 0.1.
        QCOMPARE(style().*box.second, before + 0.1);
    }
    // Each step sends the style once, four in all.
    QCOMPARE(g_styleSends, 4);
}

void tst_QSubtitleSettingDlg::keys()
{
    openStyle();
    QTest::keyClick(m_style, Qt::Key_Escape);
    // Escape leaves the style dialog open.
    QVERIFY(m_style->isVisible());
    chooseColour("m_btnTextColor", Qt::red);
    QTest::keyClick(m_style, Qt::Key_W, Qt::ControlModifier);
    // Ctrl+W closes the dialog without reverting: the live red remains and the kept copy stays
    // white, unlike Cancel and the close button.
    QVERIFY(!m_style->isVisible());
    QCOMPARE(style().m_fontColour, Red);
    QCOMPARE(savedStyle().m_fontColour, White);
}

void tst_QSubtitleSettingDlg::pagesFollowKeepAndRevert()
{
    // Values of the style record on the subtitle and synchronisation pages, changed live.
    m_dialog->show();
    // Emitting the slider's signal stands for a drag to that fraction of its track, and the hub
    // changes at once.
    emit m_dialog->findChild<QZRBaseSlider *>("m_sliderAlpha")->sendProgressValue(0.5);
    emit m_dialog->findChild<QZRBaseSlider *>("m_sliderSubtitle")->sendProgressValue(0.75);
    QCOMPARE(style().m_alpha, 127);
    QCOMPARE(style().m_delay, 5.0);

    // The style dialog's Cancel reverts the whole style: the pages show it.
    openStyle();
    // Cancel restores the whole kept record, including alpha and delay, even though these were
    // changed on the settings pages. Each page's edit and slider then show the restored values.
    control<QZRBaseButton>("m_btnCancel")->click();
    QCOMPARE(style().m_alpha, 255);
    QCOMPARE(style().m_delay, 0.0);
    QCOMPARE(m_dialog->findChild<QZRLineEditEx *>("m_leAlphaValue")->text(), QString("100"));
    QCOMPARE(m_dialog->findChild<QZRBaseSlider *>("m_sliderAlpha")->value(), 200.0);
    QCOMPARE(m_dialog->findChild<QZRLineEditEx *>("m_leSubtitleValue")->text(), QString("0.00"));
    QCOMPARE(m_dialog->findChild<QZRBaseSlider *>("m_sliderSubtitle")->value(), 10.0);

    // Its OK keeps them, and the pages still show them.
    emit m_dialog->findChild<QZRBaseSlider *>("m_sliderAlpha")->sendProgressValue(0.5);
    openStyle();
    control<QZRBaseButton>("m_btnOK")->click();
    // OK keeps the alpha that was set on the page after the Cancel above.
    QCOMPARE(savedStyle().m_alpha, 127);
    // Loaded, 127 reads as 49 %.
    QCOMPARE(m_dialog->findChild<QZRLineEditEx *>("m_leAlphaValue")->text(), QString("49"));
}

void tst_QSubtitleSettingDlg::stayOnTop()
{
    // Without a style dialog nothing happens.
    QSettingDlg alone;
    // This call must work when no style dialog has been given.
    alone.setFontSettingDlgTOTop(true);

    m_dialog->setFontSettingDlgTOTop(true);
    // The flag is set on the hidden dialog without showing it.
    QVERIFY(m_style->windowFlags() & Qt::WindowStaysOnTopHint);
    QVERIFY(!m_style->isVisible());
    openStyle();
    QVERIFY(m_style->isVisible());
    // A shown dialog stays shown when its flags change.
    m_dialog->setFontSettingDlgTOTop(false);
    QVERIFY(!(m_style->windowFlags() & Qt::WindowStaysOnTopHint));
    QCOMPARE(m_style->windowFlags() & (Qt::Dialog | Qt::FramelessWindowHint), Qt::Dialog | Qt::FramelessWindowHint);
    // In Qt, changing a widget's window flags hides it, so the code under test has to show the
    // dialog again; it must stay visible in both directions.
    QVERIFY(m_style->isVisible());
    m_dialog->setFontSettingDlgTOTop(true);
    QVERIFY(m_style->isVisible());
    // This waits until the window is exposed again after the last change of flags.
    QVERIFY(QTest::qWaitForWindowExposed(m_style));
}

QTEST_MAIN(tst_QSubtitleSettingDlg)
#include "tst_qsubtitlesettingdlg.moc"
