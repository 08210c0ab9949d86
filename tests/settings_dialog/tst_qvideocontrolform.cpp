// The video page on the real hub and playback object. Picture-effect sends are counted at the codec
// boundary: the call is wrapped at link time, recorded and passed on to the real library.
#include "playbackrig.h"

#include "settings_dialog/qvideocontrolform.h"
#include "toolkit/qzrbasebutton.h"
#include "toolkit/qzrbaseslider.h"
#include "toolkit/qzrlineeditex.h"
#include "toolkit/qzrradiobutton.h"

#include <QtTest>

namespace {
// This counts the calls that reach codecSetContrast. init clears it, and loading clears it again
// after writing the record.
int g_effectSends = 0;
}

extern "C" {
void __real_codecSetContrast(uint64_t, int);
// The wrapping works as in the subtitle test: the call is counted, then forwarded, so the effect
// still reaches the player.
void __wrap_codecSetContrast(uint64_t player, int contrast)
{
    ++g_effectSends;
    __real_codecSetContrast(player, contrast);
}
}

namespace {

// Each row ties one effect's slider, its text edit and its EffectSettings field together, so data
// rows can name all three by an index.
struct Row
{
    const char *slider;
    const char *edit;
    int EffectSettings::*field;
};

// The index order is 0 brightness, 1 contrast, 2 saturation and 3 hue.
const Row Rows[] = {
    {"m_sliderBrightness", "m_leBrightnessValue", &EffectSettings::m_brightness},
    {"m_sliderContrast", "m_leConstrastValue", &EffectSettings::m_contrast},
    {"m_sliderSaturation", "m_leSaturationValue", &EffectSettings::m_saturation},
    {"m_sliderHue", "m_leHueValue", &EffectSettings::m_hue},
};

// The mean grey level of a quarter of a picture: 0 top left, 1 top right, 2 bottom left, 3 bottom right.
int quarterGrey(const QImage &picture, int quarter)
{
    // A null picture gives -1, which fails every "> 150" check.
    if (picture.isNull())
        return -1;
    // The halves use integer division, so with an odd width or height the last column or row is
    // left out.
    const int w = picture.width() / 2;
    const int h = picture.height() / 2;
    // quarter % 2 picks the column and quarter / 2 the row. For example, quarter 3 of a 640 by 480
    // picture is the 320 by 240 block that starts at (320, 240).
    const QImage part = picture.copy((quarter % 2) * w, (quarter / 2) * h, w, h);
    // Smooth scaling down to one pixel averages the quarter, and qGray turns that mean colour into
    // a single grey level.
    return qGray(part.scaled(1, 1, Qt::IgnoreAspectRatio, Qt::SmoothTransformation).pixel(0, 0));
}

}

class tst_QVideoControlForm : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void sliders_data();
    void sliders();
    void typedValues_data();
    void typedValues();
    void loading_data();
    void loading();
    void radioGroups();
    void turnAndMirror_data();
    void turnAndMirror();
    void quarterTurnShows();

private:
    EffectSettings effects() { return m_rig.read(&QMediaSettingManager::getEffectSettings); }
    template <class T>
    T *control(const char *name)
    {
        return m_page->findChild<T *>(name);
    }

    PlaybackRig m_rig;
    std::unique_ptr<QVideoControlForm> m_page;
};

void tst_QVideoControlForm::initTestCase()
{
    QVERIFY(m_rig.open("clip.mp4"));
}

void tst_QVideoControlForm::init()
{
    // A new page is built for each test, and the counter is cleared after the page is built, so
    // sends made while creating it do not count.
    m_page = m_rig.page<QVideoControlForm>();
    g_effectSends = 0;
}

void tst_QVideoControlForm::sliders_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<double>("ratio");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("value");
    QTest::addColumn<int>("sends");
    // Contrast, saturation and hue send only a change; brightness always.
    const QList<QPair<double, QString>> ratios{{0, "0"}, {0.49, "98"}, {0.495, "100"}, {0.51, "102"}, {1, "200"}};
    // These are the stored values per row and ratio. Brightness and hue are centred on 0.
    // Contrast's upper half is stretched up to 300, so 0.51 shows 102 but stores 104.
    const int expected[4][5] = {{-254, -5, 0, 5, 254}, {0, 98, 100, 104, 300}, {0, 98, 100, 102, 200}, {-180, -3, 0, 3, 180}};
    // This is each row's stored value at the midpoint.
    const int neutral[4] = {0, 100, 100, 0};
    for (int row = 0; row < 4; ++row) {
        for (int i = 0; i < ratios.size(); ++i) {
            const int value = expected[row][i];
            // The sends column is worked out per row. Contrast at 0.495 stores 100, which is its
            // neutral value, so it expects 0 sends. Brightness at 0.495 stores 0 and still expects
            // 1.
            QTest::addRow("%s at %g", Rows[row].slider, ratios.at(i).first)
                << row << ratios.at(i).first << ratios.at(i).second << value << (row == 0 || value != neutral[row] ? 1 : 0);
        }
    }
}

void tst_QVideoControlForm::sliders()
{
    QFETCH(int, row);
    QFETCH(double, ratio);
    QFETCH(QString, text);
    QFETCH(int, value);
    QFETCH(int, sends);
    // Emitting the signal stands for a drag; the edit, the field and the send count are then read.
    emit control<QZRBaseSlider>(Rows[row].slider)->sendProgressValue(ratio);
    QCOMPARE(control<QZRLineEditEx>(Rows[row].edit)->text(), text);
    QCOMPARE(effects().*Rows[row].field, value);
    QCOMPARE(g_effectSends, sends);
}

void tst_QVideoControlForm::typedValues_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<int>("slider");
    QTest::addColumn<int>("value");
    // The columns are: row, typed text, resulting text, slider position and stored value. For
    // example, 250 typed for brightness stays in the edit, while the slider stops at 200 and the
    // record at 254.
    QTest::newRow("brightness above the range") << 0 << "250" << "250" << 200 << 254;
    QTest::newRow("contrast above the range") << 1 << "250" << "250" << 200 << 300;
    QTest::newRow("saturation with a leading zero") << 2 << "07" << "7" << 7 << 7;
    // For hue, 7 stores -167, and an empty edit's 0 stores -180.
    QTest::newRow("hue with a leading zero") << 3 << "07" << "7" << 7 << -167;
    QTest::newRow("contrast in the upper half") << 1 << "150" << "150" << 150 << 200;
    // An emptied edit shows 0 and stores the bottom of the row's range.
    QTest::newRow("brightness cleared") << 0 << "" << "0" << 0 << -254;
    QTest::newRow("contrast cleared") << 1 << "" << "0" << 0 << 0;
    QTest::newRow("saturation cleared") << 2 << "" << "0" << 0 << 0;
    QTest::newRow("hue cleared") << 3 << "" << "0" << 0 << -180;
}

void tst_QVideoControlForm::typedValues()
{
    QFETCH(int, row);
    QFETCH(QString, typed);
    QFETCH(QString, shown);
    QFETCH(int, slider);
    QFETCH(int, value);
    QZRLineEditEx *edit = control<QZRLineEditEx>(Rows[row].edit);
    // Select all followed by Backspace empties the edit, and that is one send of its own. This
    // gives 1 plus one send per typed character, so typing "07" expects 3.
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Backspace);
    QTest::keyClicks(edit, typed);
    QCOMPARE(edit->text(), shown);
    QCOMPARE(control<QZRBaseSlider>(Rows[row].slider)->value(), double(slider));
    QCOMPARE(effects().*Rows[row].field, value);
    // Every keystroke sends, changed or not.
    QCOMPARE(g_effectSends, 1 + typed.size());
}

void tst_QVideoControlForm::loading_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("stored");
    QTest::addColumn<int>("shown");
    // Each stored value maps back to a slider position. Brightness 2 lands on 100 and -255 on 0.
    // Contrast above 100 uses the stretched upper half, so 300 gives 200 and 101 gives 100.
    QTest::newRow("brightness 2") << 0 << 2 << 100;
    QTest::newRow("brightness 254") << 0 << 254 << 199;
    QTest::newRow("brightness -255") << 0 << -255 << 0;
    QTest::newRow("contrast 300") << 1 << 300 << 200;
    QTest::newRow("contrast 101") << 1 << 101 << 100;
    QTest::newRow("contrast 60") << 1 << 60 << 60;
    QTest::newRow("saturation 150") << 2 << 150 << 150;
    QTest::newRow("hue -90") << 3 << -90 << 50;
}

void tst_QVideoControlForm::loading()
{
    QFETCH(int, row);
    QFETCH(int, stored);
    QFETCH(int, shown);
    EffectSettings record;
    // Only this row's field is set; the other fields keep the EffectSettings defaults.
    record.*Rows[row].field = stored;
    m_rig.hub->setEffectSettings(record);
    g_effectSends = 0;
    m_page->loadingSetting();
    QCOMPARE(control<QZRBaseSlider>(Rows[row].slider)->value(), double(shown));
    QCOMPARE(control<QZRLineEditEx>(Rows[row].edit)->text(), QString::number(shown));
    // Loading sends no picture effect back.
    QCOMPARE(g_effectSends, 0);
    // The stored value stays as written even where the slider cannot show it, for example contrast
    // 101 shown at 100.
    QCOMPARE(effects().*Rows[row].field, stored);
}

void tst_QVideoControlForm::radioGroups()
{
    QVector<int> aspects;
    QVector<int> fills;
    QVector<int> deinterlaces;
    // The lambdas record each signal the page emits, in click order, so the signals can be checked
    // next to the hub values.
    connect(m_page.get(), &QVideoControlForm::emitAspectRatio, [&](RatioType r) { aspects << int(r); });
    connect(m_page.get(), &QVideoControlForm::emitFillMode, [&](int m) { fills << m; });
    connect(m_page.get(), &QVideoControlForm::emitDeinterlace, [&](int m) { deinterlaces << m; });

    control<QZRRadioButton>("m_rbtnRatio_4_3")->click();
    QCOMPARE(m_rig.hub->getAspectRatio(), RatioType_4_3);
    control<QZRRadioButton>("m_btnRatio_16_9")->click();
    QCOMPARE(m_rig.hub->getAspectRatio(), RatioType_16_9);
    QCOMPARE(aspects, QVector<int>({3, 2}));
    // The ratio buttons form one exclusive group.
    QVERIFY(!control<QZRRadioButton>("m_rbtnRatio_4_3")->isChecked());
    // The picture takes the aspect: 16:9 on the 4:3 pane.
    QCOMPARE(m_rig.pane->getVideoElementRect(), QRect(0, 60, 640, 360));

    const QList<QPair<const char *, int>> fillButtons{{"m_btnPanScan", 1}, {"m_btnFullScreen", 2}, {"m_btnLetterBox", 0}};
    for (const auto &button : fillButtons) {
        control<QZRRadioButton>(button.first)->click();
        QCOMPARE(m_rig.hub->getFillMode(), button.second);
    }
    QCOMPARE(fills, QVector<int>({1, 2, 0}));
    // The values are unsigned, so they match the type that getDeinterlace returns in QCOMPARE.
    const QList<QPair<const char *, unsigned>> deinterlaceButtons{{"m_btnAuto", 1}, {"m_btnDisable", 0}, {"m_btnInternet", 2}};
    for (const auto &button : deinterlaceButtons) {
        control<QZRRadioButton>(button.first)->click();
        QCOMPARE(m_rig.hub->getDeinterlace(), button.second);
    }
    QCOMPARE(deinterlaces, QVector<int>({1, 0, 2}));

    // The menus change the hub; the page follows, and a value out of range leaves the choice.
    m_rig.hub->setAspectRatioAll(RatioType_3_4);
    // The hub is written directly and the page is then told to update, and each update checks the
    // matching button.
    m_rig.hub->setFillModeAll(1);
    m_rig.hub->setDeinterlaceAll(0);
    m_page->updateAspectRatio();
    m_page->updateFillMode();
    m_page->updateDeinterlace();
    QVERIFY(control<QZRRadioButton>("m_rbtnRatio_3_4")->isChecked());
    QVERIFY(control<QZRRadioButton>("m_btnPanScan")->isChecked());
    QVERIFY(control<QZRRadioButton>("m_btnDisable")->isChecked());
    // An out-of-range ratio leaves 3:4 checked, and the hub keeps the value 9.
    m_rig.hub->setAspectRatio(RatioType(9));
    m_page->updateAspectRatio();
    QVERIFY(control<QZRRadioButton>("m_rbtnRatio_3_4")->isChecked());
    QCOMPARE(m_rig.hub->getAspectRatio(), RatioType(9));
}

void tst_QVideoControlForm::turnAndMirror_data()
{
    QTest::addColumn<int>("degree");
    QTest::addColumn<int>("mirror");
    QTest::addColumn<QString>("button");
    QTest::addColumn<int>("turned");
    QTest::addColumn<int>("mirrored");
    // Unmirrored, a left turn adds 90 modulo 360, so 270 becomes 0. Mirrored, the turns go the
    // other way, so 0 becomes 270.
    QTest::newRow("anticlockwise") << 0 << 0 << "m_btnRotate_L_90" << 90 << 0;
    QTest::newRow("anticlockwise past a full turn") << 270 << 0 << "m_btnRotate_L_90" << 0 << 0;
    QTest::newRow("anticlockwise mirrored") << 0 << 1 << "m_btnRotate_L_90" << 270 << 1;
    QTest::newRow("clockwise") << 0 << 0 << "m_btnRotate_R_90" << 270 << 0;
    QTest::newRow("clockwise mirrored") << 0 << 1 << "m_btnRotate_R_90" << 90 << 1;
    // A horizontal flip toggles the mirror and keeps the degree. A vertical flip toggles the
    // mirror and adds 180, so 180 mirrored becomes 0 unmirrored.
    QTest::newRow("flip horizontal") << 90 << 0 << "m_btnFlipH" << 90 << 1;
    QTest::newRow("flip horizontal back") << 90 << 1 << "m_btnFlipH" << 90 << 0;
    QTest::newRow("flip vertical") << 0 << 0 << "m_btnFlipV" << 180 << 1;
    QTest::newRow("flip vertical back") << 180 << 1 << "m_btnFlipV" << 0 << 0;
}

void tst_QVideoControlForm::turnAndMirror()
{
    QFETCH(int, degree);
    QFETCH(int, mirror);
    QFETCH(QString, button);
    QFETCH(int, turned);
    QFETCH(int, mirrored);
    m_rig.hub->setRotate(degree, mirror);
    // findChild takes the object name as a char string, so the QString is converted.
    control<QZRBaseButton>(button.toLatin1().constData())->click();
    QCOMPARE(m_rig.hub->getDegree(), turned);
    QCOMPARE(m_rig.hub->getMirror(), mirrored);
}

void tst_QVideoControlForm::quarterTurnShows()
{
    // White in the top left quarter only.
    PlaybackRig rig;
    // A separate rig and page are used, so the turns act on a picture of their own.
    QVERIFY(rig.open("pattern.mp4"));
    QVideoControlForm page;
    page.setSettingManager(rig.hub.get());
    // whiteAt builds the predicate that is passed to pictureOnce. Each returned picture is then
    // checked again here.
    const auto whiteAt = [](int quarter) {
        return [quarter](const QImage &now) { return quarterGrey(now, quarter) > 150; };
    };
    const QImage upright = rig.pictureOnce(whiteAt(0));
    QVERIFY(quarterGrey(upright, 0) > 150);
    // The bottom left must be dark, so a frame that is bright all over does not pass.
    QVERIFY(quarterGrey(upright, 2) < 60);

    // A quarter turn anticlockwise takes the top left to the bottom left.
    QZRBaseButton *anticlockwise = page.findChild<QZRBaseButton *>("m_btnRotate_L_90");
    anticlockwise->click();
    // After the turn, white must be in the bottom left (quarter 2) and the top left (quarter 0)
    // must be dark.
    const auto turned = [](const QImage &now) { return quarterGrey(now, 2) > 150 && quarterGrey(now, 0) < 60; };
    QVERIFY(turned(rig.pictureOnce(turned)));
    // Four turns make a whole one.
    for (int i = 0; i < 3; ++i)
        anticlockwise->click();
    // Four left turns add up to 360, which is stored as 0.
    QCOMPARE(rig.hub->getDegree(), 0);
    const auto whole = [](const QImage &now) { return quarterGrey(now, 0) > 150 && quarterGrey(now, 2) < 60; };
    QVERIFY(whole(rig.pictureOnce(whole)));
}

QTEST_MAIN(tst_QVideoControlForm)
#include "tst_qvideocontrolform.moc"
