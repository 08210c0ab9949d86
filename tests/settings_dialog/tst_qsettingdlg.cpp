// The settings dialog on the real hub and playback object: keep, revert and reset through the whole
// chain to the shown picture, the tag row, the keys, and a dialog without a hub.
#include "playbackrig.h"

#include "settings_dialog/qaudiocontrolform.h"
#include "settings_dialog/qsettingdlg.h"
#include "settings_dialog/qsubtitleform.h"
#include "settings_dialog/qsynchrionizationform.h"
#include "settings_dialog/qvideocontrolform.h"
#include "settings_dialog/qvideoedittag.h"
#include "toolkit/qhorizontallistfrom.h"
#include "toolkit/qhorizontallistitem.h"
#include "toolkit/qzrbasebutton.h"
#include "toolkit/qzrbaseslider.h"
#include "toolkit/qzrlineeditex.h"
#include "toolkit/qzrradiobutton.h"

#include <QtTest>

#include "glleaks.h"

namespace {

// A loaded machine may take minutes for what usually takes a moment.
const int Long = 180000;
// Copies the first count doubles from array into a vector, so two equalisers are compared only
// over their own m_count entries. A count of zero or less gives an empty vector without reading
// array, and different counts give vectors of different length, which never compare equal.
QVector<double> values(const double *array, int count)
{
    return count > 0 ? QVector<double>(array, array + count) : QVector<double>();
}

// The first field in which two records differ, or an empty text when they are the same.
QString difference(const MediaSettting &a, const MediaSettting &b)
{
    // Flattens each entry to "text|itemData" so that two lists compare equal only when both fields
    // match, entry by entry, in the same order.
    const auto itemData = [](const QList<SubltItemInfo> &items) {
        QStringList data;
        for (const SubltItemInfo &item : items)
            data << QString::fromStdString(item.m_text + "|" + item.m_itemData);
        return data;
    };
    const SubtitleSettings &s = a.m_subtitle;
    const SubtitleSettings &t = b.m_subtitle;
    // Every flag is computed when the list is built; the list order decides which name is reported
    // when several fields differ. Fields not named here are never compared, and doubles are
    // compared exactly.
    const QList<QPair<const char *, bool>> fields{
        {"equaliser", values(a.m_equalize.m_gains, a.m_equalize.m_count) == values(b.m_equalize.m_gains, b.m_equalize.m_count)
                          && values(a.m_equalize.m_frequencies, a.m_equalize.m_count)
                                 == values(b.m_equalize.m_frequencies, b.m_equalize.m_count)
                          && a.m_equalize.m_preamp == b.m_equalize.m_preamp},
        {"subtitle style", s.m_alpha == t.m_alpha && s.m_scaleX == t.m_scaleX && s.m_scaleY == t.m_scaleY
                               && s.m_delay == t.m_delay && s.m_fontName == t.m_fontName && s.m_pointSize == t.m_pointSize
                               && s.m_fontColour == t.m_fontColour && s.m_position == t.m_position
                               && s.m_marginY == t.m_marginY},
        {"effects", a.m_effect.m_brightness == b.m_effect.m_brightness && a.m_effect.m_contrast == b.m_effect.m_contrast
                        && a.m_effect.m_saturation == b.m_effect.m_saturation && a.m_effect.m_hue == b.m_effect.m_hue},
        {"selection", a.m_subtitleValue.m_subtitleIndex == b.m_subtitleValue.m_subtitleIndex
                          && a.m_subtitleValue.m_embeddedCount == b.m_subtitleValue.m_embeddedCount
                          && a.m_subtitleValue.m_audioTrack == b.m_subtitleValue.m_audioTrack
                          && a.m_subtitleValue.m_itemData == b.m_subtitleValue.m_itemData},
        {"subtitle entries", itemData(a.m_subltItemList) == itemData(b.m_subltItemList)},
        {"audio names", a.m_audioTrackList == b.m_audioTrackList},
        {"audio delay", a.m_audioDelay == b.m_audioDelay},
        {"fill mode", a.m_fillMode == b.m_fillMode},
        {"aspect", a.m_ratio == b.m_ratio},
        {"turn", a.m_rotate == b.m_rotate && a.m_mirror == b.m_mirror},
        {"deinterlace", a.m_deinterlace == b.m_deinterlace},
        {"speed", a.m_audioSettings.m_speed == b.m_audioSettings.m_speed},
    };
    // Returns the name of the first false flag; for example, records that differ in both hue and
    // aspect report "effects", because it is listed before "aspect".
    for (const auto &field : fields) {
        if (!field.second)
            return field.first;
    }
    // An empty text means that all the listed fields match.
    return QString();
}

// What the menus hear from the dialog.
struct MenuMarks
{
    // Each vector keeps every value emitted since construction or the last clear(), oldest first.
    QVector<int> aspects;
    QVector<int> fills;
    QVector<int> deinterlaces;

    // The connections have no context object, so they last as long as the dialog does; values only
    // accumulate until clear() is called.
    explicit MenuMarks(QSettingDlg &dialog)
    {
        // The ratio is stored as an int; the tests compare RatioType_16_9 against 2 and the source
        // ratio against 0.
        QObject::connect(&dialog, &QSettingDlg::emitAspectRatio, [this](RatioType r) { aspects << int(r); });
        QObject::connect(&dialog, &QSettingDlg::emitFillMode, [this](int m) { fills << m; });
        QObject::connect(&dialog, &QSettingDlg::emitDeinterlace, [this](int m) { deinterlaces << m; });
    }
    // Lets a test check only what the dialog emits after a given step, such as the revert done by
    // Close.
    void clear()
    {
        aspects.clear();
        fills.clear();
        deinterlaces.clear();
    }
};

// Finds the first descendant button whose tooltip is "Close", in findChildren order, or returns
// nullptr when there is none.
QZRBaseButton *closeButton(QSettingDlg &dialog)
{
    for (QZRBaseButton *button : dialog.findChildren<QZRBaseButton *>()) {
        if (button->toolTip() == "Close")
            return button;
    }
    return nullptr;
}

// Looks up the control by object name among all descendants. A missing name logs a warning and
// still returns null; only some callers QVERIFY the result.
template <class T>
T *control(QWidget &parent, const char *name)
{
    T *found = parent.findChild<T *>(name);
    if (!found)
        qWarning("no control %s", name);
    return found;
}

}

class tst_QSettingDlg : public QObject
{
    Q_OBJECT

private slots:
    void keepAndRevertThroughThePicture();
    void resetInstallsDefaultsButKeepsTheMedium();
    void tagsChooseThePage();
    void tagRow();
    void keys();
    void withoutHub();

private:
    // working is the record that the dialog edits live, and saved is the record that Close
    // restores. After a slider move, working holds brightness 254 while saved stays at 0 until OK
    // is pressed.
    MediaSettting working(PlaybackRig &rig) { return rig.read(&QMediaSettingManager::getMediaSettting); }
    MediaSettting saved(PlaybackRig &rig) { return rig.read(&QMediaSettingManager::getMediaSetttingTemp); }
};

void tst_QSettingDlg::keepAndRevertThroughThePicture()
{
    PlaybackRig rig;
    QVERIFY(rig.open("clip.mp4"));
    QSettingDlg dialog;
    dialog.setSettingManager(rig.hub.get());
    // Only the window position changes here; the tests below check the picture through
    // rig.shownGrey(), not through the dialog's pixels.
    dialog.move(660, 0);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog, Long));
    // The marks are created after show, so they record only what the dialog emits from here on.
    MenuMarks marks(dialog);
    // Counts emitSettingChange. The test expects it once per OK, and never from the slider, the
    // radio buttons or Close.
    QSignalSpy kept(&dialog, &QSettingDlg::emitSettingChange);

    // The first picture is colourful test art, far from black and from white.
    const auto grey = [&rig] { return rig.shownGrey(); };
    // The returned grey is checked again on the next lines, so the test fails if the picture never
    // passes the threshold within Long.
    const double neutral = waitForValue(grey, [](double now) { return now > 60; }, Long);
    QVERIFY(neutral > 60);
    // The upper bound leaves room for the +40 check, which must stay below 255; for example, a
    // neutral of 120 needs a later grey above 160.
    QVERIFY(neutral < 200);
    const auto brighter = [neutral](double now) { return now > neutral + 40; };

    QZRBaseSlider *brightness = control<QZRBaseSlider>(dialog, "m_sliderBrightness");
    QVERIFY(brightness);
    // A ratio of 1.0 sets brightness to 254 in the working record only; the saved record keeps 0.
    emit brightness->sendProgressValue(1.0);
    QCOMPARE(working(rig).m_effect.m_brightness, 254);
    QCOMPARE(saved(rig).m_effect.m_brightness, 0);
    QVERIFY(brighter(waitForValue(grey, brighter, Long)));

    // Radio choices reach the hub and the menus at once.
    control<QZRRadioButton>(dialog, "m_btnRatio_16_9")->click();
    control<QZRRadioButton>(dialog, "m_btnFullScreen")->click();
    control<QZRRadioButton>(dialog, "m_btnDisable")->click();
    QCOMPARE(rig.hub->getAspectRatio(), RatioType_16_9);
    QCOMPARE(rig.hub->getFillMode(), 2);
    QCOMPARE(rig.hub->getDeinterlace(), 0u);
    // value() returns 0 instead of asserting when the vector is empty.
    QCOMPARE(marks.aspects.value(marks.aspects.size() - 1), 2);
    QCOMPARE(marks.fills.value(marks.fills.size() - 1), 2);
    QCOMPARE(marks.deinterlaces.value(marks.deinterlaces.size() - 1), 0);
    // The recorded marks are emptied so the checks after Close see only the values that Close
    // sends.
    marks.clear();

    // The close button reverts: the hub, the picture, the controls and the menus.
    QZRBaseButton *close = closeButton(dialog);
    QVERIFY(close);
    close->click();
    QVERIFY(!dialog.isVisible());
    // Close copies the saved record back to the working one, so every compared field matches.
    QCOMPARE(difference(working(rig), saved(rig)), QString());
    QCOMPARE(working(rig).m_effect.m_brightness, 0);
    // The grey must be back within 3 levels; with a neutral of 120, anything strictly between 117
    // and 123 passes.
    const auto neutralAgain = [neutral](double now) { return qAbs(now - neutral) < 3; };
    QVERIFY(neutralAgain(waitForValue(grey, neutralAgain, Long)));
    // The vectors are checked for being non-empty first, because last() is only valid on a
    // non-empty vector.
    QVERIFY(!marks.aspects.isEmpty() && !marks.fills.isEmpty() && !marks.deinterlaces.isEmpty());
    QCOMPARE(marks.aspects.last(), 0);
    QCOMPARE(marks.fills.last(), 0);
    QCOMPARE(marks.deinterlaces.last(), 2);
    QVERIFY(control<QZRRadioButton>(dialog, "m_btnOriginal")->isChecked());
    // The brightness edit shows 100 for a record brightness of 0; in keys(), typing 150 gives 127.
    QCOMPARE(control<QZRLineEditEx>(dialog, "m_leBrightnessValue")->text(), QString("100"));
    QCOMPARE(kept.count(), 0);

    // The same change kept with OK survives a later close.
    dialog.show();
    emit brightness->sendProgressValue(1.0);
    // OK copies the working record into the saved one, hides the dialog and emits
    // emitSettingChange exactly once.
    control<QZRBaseButton>(dialog, "m_btnOk")->click();
    QVERIFY(!dialog.isVisible());
    QCOMPARE(kept.count(), 1);
    QCOMPARE(saved(rig).m_effect.m_brightness, 254);
    dialog.show();
    // Close now restores the saved brightness of 254, so the brightened picture stays and no
    // second emitSettingChange is sent.
    close->click();
    QCOMPARE(working(rig).m_effect.m_brightness, 254);
    QVERIFY(brighter(waitForValue(grey, brighter, Long)));
    QCOMPARE(kept.count(), 1);
}

void tst_QSettingDlg::resetInstallsDefaultsButKeepsTheMedium()
{
    // Two audio tracks and an embedded subtitle stream, listed as the player window lists them.
    PlaybackRig rig;
    QVERIFY(rig.open("movie.mkv"));
    QList<SubltItemInfo> entries;
    QList<QString> audioNames;
    SubtitleValue_Info selection;
    rig.player->getSubltListOrAudioList(entries, audioNames, selection, QString(ZR_FIXTURES_DIR "/movie.mkv"));
    QVERIFY(!entries.isEmpty());
    QCOMPARE(audioNames.size(), 2);
    // The selection is moved to index 1 so that Reset has a visible change to make (index 1 back
    // to 0) while the embedded count of 1 must survive.
    selection.m_embeddedCount = 1;
    selection.m_subtitleIndex = 1;
    // The ...All setters fill both records, so the track lists and the speed are part of what
    // Reset must preserve or restore.
    rig.hub->setSubltItemInfoListAll(entries);
    rig.hub->setAudioListAll(audioNames);
    rig.hub->setSubtitleAll(selection);
    // The menus set a speed in both records; Reset restores it too.
    AudioSettings speed;
    speed.m_speed = 150;
    rig.hub->setAudioSettingsALL(speed);

    QSettingDlg dialog;
    dialog.setSettingManager(rig.hub.get());
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog, Long));
    MenuMarks marks(dialog);
    // These changes reach only the working record. The audio delay below is set on the hub
    // directly, without the dialog.
    emit control<QZRBaseSlider>(dialog, "m_sliderHue")->sendProgressValue(0.0);
    emit control<QZRBaseSlider>(dialog, "m_slider1K")->sendProgressValue(1.0);
    control<QZRRadioButton>(dialog, "m_rbtnRatio_3_4")->click();
    control<QZRRadioButton>(dialog, "m_btnPanScan")->click();
    control<QZRBaseButton>(dialog, "m_btnRotate_L_90")->click();
    rig.hub->setAudioDelay(2.5);
    marks.clear();

    control<QZRBaseButton>(dialog, "m_btnReset")->click();
    // Unlike OK and Close, Reset leaves the dialog shown.
    QVERIFY(dialog.isVisible());
    // The snapshot is compared against the record after Close, further below.
    const MediaSettting after = working(rig);
    QCOMPARE(difference(after, saved(rig)), QString());
    QCOMPARE(after.m_subltItemList.size(), entries.size());
    QCOMPARE(after.m_subltItemList.first().m_text, entries.first().m_text);
    QCOMPARE(after.m_audioTrackList, audioNames);
    QCOMPARE(after.m_subtitleValue.m_embeddedCount, 1);
    QCOMPARE(after.m_subtitleValue.m_subtitleIndex, 0);
    QCOMPARE(after.m_deinterlace, 1u);
    QCOMPARE(after.m_equalize.m_count, 10);
    // Reset installs ten fixed band frequencies with zero gain and zero preamp.
    QCOMPARE(values(after.m_equalize.m_frequencies, 10),
             QVector<double>({60, 170, 310, 600, 1000, 3000, 6000, 12000, 14000, 16000}));
    QCOMPARE(values(after.m_equalize.m_gains, 10), QVector<double>(10, 0.0));
    QCOMPARE(after.m_equalize.m_preamp, 0.0);
    QCOMPARE(after.m_effect.m_hue, 0);
    QCOMPARE(after.m_ratio, RatioType_Source);
    QCOMPARE(after.m_fillMode, 0);
    QCOMPARE(after.m_rotate, 0);
    QCOMPARE(after.m_audioDelay, 0.0);
    QCOMPARE(after.m_audioSettings.m_speed, 100u);
    // The menus hear the choices now in force.
    QCOMPARE(marks.aspects.value(marks.aspects.size() - 1, -1), 0);
    QCOMPARE(marks.fills.value(marks.fills.size() - 1, -1), 0);
    QCOMPARE(marks.deinterlaces.value(marks.deinterlaces.size() - 1, -1), 1);
    QVERIFY(control<QZRRadioButton>(dialog, "m_btnAuto")->isChecked());
    QCOMPARE(control<QZRLineEditEx>(dialog, "m_leHueValue")->text(), QString("100"));

    // Reset wrote both records: closing keeps it.
    closeButton(dialog)->click();
    QCOMPARE(difference(working(rig), after), QString());
}

void tst_QSettingDlg::tagsChooseThePage()
{
    // No hub is set; page switching does not need one.
    QSettingDlg dialog;
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog, Long));
    QVideoEditTag *tags = dialog.findChild<QVideoEditTag *>();
    QVERIFY(tags);
    QSignalSpy chosen(tags, &QVideoEditTag::emitSelectedTag);
    QWidget *video = dialog.findChild<QVideoControlForm *>();
    QWidget *audio = dialog.findChild<QAudioControlForm *>();
    QWidget *subtitle = dialog.findChild<QSubtitleForm *>();
    QWidget *sync = dialog.findChild<QSynchrionizationForm *>();
    // Lists each page's visibility as 1 or 0, in the order video, audio, subtitle, sync.
    const auto shown = [&] {
        QList<int> visible;
        for (QWidget *page : {video, audio, subtitle, sync})
            visible << page->isVisible();
        return visible;
    };
    QCOMPARE(shown(), QList<int>({1, 0, 0, 0}));

    // The tag already chosen is disabled: choosing it again sends nothing.
    dialog.setSelectedTag(0);
    QCOMPARE(chosen.count(), 0);
    dialog.setSelectedTag(1);
    QCOMPARE(chosen.count(), 1);
    QCOMPARE(chosen.last().at(0).toInt(), 1);
    QCOMPARE(shown(), QList<int>({0, 1, 0, 0}));

    // Indices that name no page change nothing.
    dialog.selectedTag(4);
    dialog.selectedTag(-1);
    dialog.setSelectedTag(7);
    QCOMPARE(shown(), QList<int>({0, 1, 0, 0}));
    QCOMPARE(chosen.count(), 1);

    dialog.setSelectedTag(2);
    QCOMPARE(shown(), QList<int>({0, 0, 1, 0}));
    dialog.setSelectedTag(3);
    QCOMPARE(shown(), QList<int>({0, 0, 0, 1}));
    // A click of the user chooses too; the chosen page survives hiding.
    QList<QZRBaseButton *> buttons = tags->findChildren<QZRBaseButton *>();
    // The test assumes the four buttons come back from findChildren in tag order, so index 0 is
    // the video tag.
    QCOMPARE(buttons.size(), 4);
    QTest::mouseClick(buttons.at(0), Qt::LeftButton);
    QCOMPARE(shown(), QList<int>({1, 0, 0, 0}));
    // The chosen tag's button is checked and disabled, which is why choosing it again cannot emit.
    QVERIFY(buttons.at(0)->isChecked() && !buttons.at(0)->isEnabled());
    QVERIFY(!buttons.at(3)->isChecked() && buttons.at(3)->isEnabled());
    dialog.hide();
    dialog.show();
    QCOMPARE(shown(), QList<int>({1, 0, 0, 0}));
}

void tst_QSettingDlg::tagRow()
{
    QVideoEditTag row;
    // The buttons take the row's height, so each is expected to be 30 pixels high.
    row.resize(400, 30);
    QSignalSpy chosen(&row, &QVideoEditTag::emitSelectedTag);
    // An empty row takes any index without a word.
    row.setSelectedTag(0);
    row.setHiddenTag(0);
    QCOMPARE(chosen.count(), 0);

    row.createTag({"One", "Two", "Three"});
    QList<QZRBaseButton *> buttons = row.findChildren<QZRBaseButton *>();
    QCOMPARE(buttons.size(), 3);
    QCOMPARE(buttons.at(1)->text(), QString("Two"));
    QCOMPARE(buttons.at(1)->height(), 30);
    row.setSelectedTag(1);
    QCOMPARE(chosen.count(), 1);
    QCOMPARE(chosen.last().at(0).toInt(), 1);

    // Hiding the chosen tag moves the choice to the next one shown.
    row.setHiddenTag(1);
    QCOMPARE(chosen.count(), 2);
    QCOMPARE(chosen.last().at(0).toInt(), 2);
    QVERIFY(buttons.at(1)->isHidden());
    QVERIFY(buttons.at(2)->isChecked());
    // From a hidden tag on, the next shown one is chosen; past the last, nothing.
    row.setSelectedTag(0);
    row.setSelectedTag(1);
    QCOMPARE(chosen.last().at(0).toInt(), 2);
    row.setSelectedTag(3);
    row.setSelectedTag(-2);
    QCOMPARE(chosen.count(), 4);

    // A new set of tags replaces the old ones.
    row.createTag({"A", "B"});
    QCOMPARE(row.findChildren<QZRBaseButton *>().size(), 2);
    row.createTag({});
    QCOMPARE(row.findChildren<QZRBaseButton *>().size(), 2);
    // addTag appends one button with the given width.
    row.addTag("C", QString(ZR_ROOT_DIR "/Resources/images/Settings/video_icon.png"), 90);
    buttons = row.findChildren<QZRBaseButton *>();
    QCOMPARE(buttons.size(), 3);
    QCOMPARE(buttons.last()->width(), 90);
    // A fresh spy counts only the emissions from this choice on.
    QSignalSpy single(&row, &QVideoEditTag::emitSelectedTag);
    row.setSelectedTag(2);
    QCOMPARE(single.count(), 1);
    QCOMPARE(single.last().at(0).toInt(), 2);
}

void tst_QSettingDlg::keys()
{
    PlaybackRig rig;
    QVERIFY(rig.open("clip.mp4"));
    QSettingDlg dialog;
    dialog.setSettingManager(rig.hub.get());
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog, Long));

    // Escape does nothing, also when a control of a page has the key first.
    QTest::keyClick(&dialog, Qt::Key_Escape);
    QZRLineEditEx *edit = control<QZRLineEditEx>(dialog, "m_leBrightnessValue");
    QTest::keyClick(edit, Qt::Key_Escape);
    QVERIFY(dialog.isVisible());

    // Control+W hides the dialog and keeps what it changed live.
    edit->clear();
    QTest::keyClicks(edit, "150");
    QCOMPARE(working(rig).m_effect.m_brightness, 127);
    // Control+W is sent to the edit, not the dialog. It hides the dialog but neither reverts the
    // record nor saves it, as the next lines check.
    QTest::keyClick(edit, Qt::Key_W, Qt::ControlModifier);
    QVERIFY(!dialog.isVisible());
    QCOMPARE(working(rig).m_effect.m_brightness, 127);
    QCOMPARE(saved(rig).m_effect.m_brightness, 0);
    QCOMPARE(edit->text(), QString("150"));
}

void tst_QSettingDlg::withoutHub()
{
    // Every control of every page, and the dialog's buttons, with no hub to talk to.
    QSettingDlg dialog;
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog, Long));
    // Every slider of every page is moved to a quarter of its range with no hub to receive the
    // values.
    for (QZRBaseSlider *slider : dialog.findChildren<QZRBaseSlider *>())
        emit slider->sendProgressValue(0.25);
    for (QZRLineEditEx *edit : dialog.findChildren<QZRLineEditEx *>()) {
        const QString before = edit->text();
        // Emitting textEdited directly leaves the text as it was, so the comparison checks that
        // the handler does not rewrite it.
        emit edit->textEdited("");
        QCOMPARE(edit->text(), before);
    }
    for (QZRRadioButton *radio : dialog.findChildren<QZRRadioButton *>())
        radio->click();
    // The findChild result is used without a null check; each list item is clicked once.
    for (QHorizontalListItem *item : dialog.findChild<QHorizontalListFrom *>()->items())
        QTest::mouseClick(item, Qt::LeftButton);
    // Without a hub, the brightness edit reads "0" even after the slider moves above.
    QCOMPARE(control<QZRLineEditEx>(dialog, "m_leBrightnessValue")->text(), QString("0"));
    dialog.findChild<QVideoControlForm *>()->aspectRatioChange();
    dialog.updateFrom();
    dialog.updateSync();
    control<QZRBaseButton>(dialog, "m_btnReset")->click();
    control<QZRBaseButton>(dialog, "m_btnRotate_R_90")->click();
    // The spy is created after Reset and the rotate button are clicked, so it counts only what OK
    // emits.
    QSignalSpy kept(&dialog, &QSettingDlg::emitSettingChange);
    control<QZRBaseButton>(dialog, "m_btnOk")->click();
    // OK emits emitSettingChange and hides the dialog even without a hub.
    QCOMPARE(kept.count(), 1);
    QVERIFY(!dialog.isVisible());
}

QTEST_MAIN(tst_QSettingDlg)
#include "tst_qsettingdlg.moc"
