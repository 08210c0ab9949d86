/*
 * Runs the subtitle page: a track list with its file field, three position buttons and a margin
 * slider, and transparency and scale sliders, each slider paired with a percent edit. Every change
 * reads the manager's SubtitleSettings, alters one field, and writes the record back only when
 * that field changed; loadingSetting goes the other way, filling every control from the record and
 * then refilling the track list. Sliders, edits and position buttons each share one slot
 * (progressValue, textEdited, onRadioButton) that tells them apart by sender(). Only the scale
 * edit is filtered: typed values in range apply at once, and finishing the edit clamps the rest.
 */
#include "settings_dialog/qsubtitleform.h"

#include "engine/mediasettting.h"
#include "engine/qmediasettingmanager.h"
#include "services/qianyutil.h"
#include "toolkit/qinitctrlstyle.h"
#include "toolkit/qzrbasebutton.h"
#include "toolkit/qzrbaseslider.h"
#include "toolkit/qzrcombobox.h"
#include "toolkit/qzrlineeditex.h"
#include "toolkit/qzrradiobutton.h"
#include "toolkit/qzrscrollbar.h"
#include "ui_qsubtitleform.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QKeyEvent>
#include <QListWidget>
#include <QPainter>
#include <cmath>

namespace {

// Positions of the text in the style record.
enum { Bottom = 0, Top = 16, Middle = 32 };

// The scale slider runs 0..4000 on a log scale: 2000 is 100 %, each 1000 doubles or halves it.
double scaleToSlider(double scale)
{
    // 25 % gives 2000 - 2000 = 0 and 400 % gives 2000 + 2000 = 4000, so LeastScale and MostScale
    // are the slider's two ends; 200 % gives 3000.
    return 2000 + 1000 * std::log2(scale / 100);
}

// Typed scales, in percent.
const int LeastScale = 25;
const int MostScale = 400;

}

QSubtitleForm::QSubtitleForm(QWidget *parent)
    : QWidget(parent)
    , ui(new Ui_QSubtitleForm)
{
    ui->setupUi(this);
    initControls();
}

QSubtitleForm::~QSubtitleForm()
{
    delete m_pScrollBar;
    m_pScrollBar = nullptr;
    delete ui;
}

void QSubtitleForm::initLabel(QLabel *label)
{
    QInitCtrlStyle::InitPalette(label, QPalette::WindowText, Qt::white);
    QInitCtrlStyle::InitFont(label, 12);
}

void QSubtitleForm::initSlider(QZRBaseSlider *slider)
{
    QInitCtrlStyle::InitQZRSlider(slider, QZRBaseProgress::Horizontal);
    // A 0..200 range with 100 in the middle; the position and scale sliders replace it right
    // after.
    slider->setRange(0, 200);
    slider->setValue(100);
    // Every slider reports through progressValue, which sorts them by sender().
    connect(slider, &QZRBaseSlider::sendProgressValue, this, &QSubtitleForm::progressValue);
}

void QSubtitleForm::initLineEdit(QZRLineEdit *edit)
{
    QInitCtrlStyle::InitQZRLineEdit(edit);
    connect(edit, &QZRLineEdit::textEdited, this, &QSubtitleForm::textEdited);
}

void QSubtitleForm::initQZRRadioButton(QZRRadioButton *button)
{
    QInitCtrlStyle::InitQZRRadioButton(button, true);
    button->setTextRect(QRect());
    button->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
}

void QSubtitleForm::initControls()
{
    for (QLabel *label : {ui->m_lblFile, ui->m_lblMargin, ui->m_lblPosition, ui->m_lblScale, ui->m_lblTrack,
                          ui->m_lblTransparency})
        initLabel(label);

    initSlider(ui->m_sliderAlpha);
    initSlider(ui->m_sliderPosition);
    ui->m_sliderPosition->setRange(0, 1000);
    // 50 on the 0..1000 range matches a margin of 0.05 as loadingSetting maps it.
    ui->m_sliderPosition->setValue(50);
    initSlider(ui->m_sliderScale);
    ui->m_sliderScale->setRange(0, 4000);
    // 2000 stands for 100 % on the log scale.
    ui->m_sliderScale->setValue(2000);

    for (QZRLineEditEx *edit : {ui->m_leAlphaValue, ui->m_lePositionValue, ui->m_leScaleValue}) {
        initLineEdit(edit);
        QFont symbolFont = edit->font();
        symbolFont.setFamily("Tahoma");
        symbolFont.setPixelSize(12);
        edit->setSymbolFont(symbolFont);
        edit->setSymbolColor(Qt::white);
        edit->setSymbol("%");
        edit->setSymbolDrawTextMargins(0, 0, 2, 0);
        // The 9-pixel right margin keeps the typed digits clear of the "%" sign drawn there.
        edit->setTextMargins(0, 0, 9, 0);
    }
    // Only the scale edit is filtered, for the clamp in eventFilter when typing ends.
    ui->m_leScaleValue->installEventFilter(this);
    initLineEdit(ui->m_leFamilyPath);
    ui->m_leFamilyPath->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);

    for (QZRRadioButton *radio : {ui->m_rbtnTop, ui->m_rbtnMiddle, ui->m_rbtnBottom})
        initQZRRadioButton(radio);
    for (QZRRadioButton *radio : {ui->m_rbtnBottom, ui->m_rbtnMiddle, ui->m_rbtnTop})
        connect(radio, &QZRRadioButton::toggled, this, &QSubtitleForm::onRadioButton);

    const QString resources = QIAnyUtil::getResourcePath();
    ui->m_btnSetFamily->setButtonImage(resources + "/images/Settings/btn_family.png", true);
    ui->m_btnSetFamily->setToolTip(tr("Add Subtitle file"));
    ui->m_btnSetFamily->resize(24, 24);
    ui->m_btnSetSubtitleFont->setButtonImage(resources + "/images/Settings/bnt_font.png", true);
    ui->m_btnSetSubtitleFont->setToolTip(tr("Font"));
    ui->m_btnSetSubtitleFont->resize(24, 24);

    QInitCtrlStyle::InitZRCombox(ui->m_cbbSubtitleList, 160, 24, QString());
    // Made without a parent widget; the destructor deletes it.
    m_pScrollBar = new QZRScrollBar(Qt::Vertical, nullptr);
    QInitCtrlStyle::InitQZRScrollBar(m_pScrollBar);
    // The combo box only draws its own list once its skin image is there.
    if (QListWidget *list = ui->m_cbbSubtitleList->listWidget())
        list->setVerticalScrollBar(m_pScrollBar);

    connect(ui->m_btnSetSubtitleFont, &QZRBaseButton::clicked, this, &QSubtitleForm::emitSubtitleSetting);
    connect(ui->m_btnSetFamily, &QZRBaseButton::clicked, this, &QSubtitleForm::onSetFamily);
}

void QSubtitleForm::setSettingManager(QMediaSettingManager *manager)
{
    m_pSettingManager = manager;
    // Loads at once, so the page shows the manager's values as soon as it has one.
    loadingSetting();
}

void QSubtitleForm::loadingSetting()
{
    if (!m_pSettingManager)
        return;
    SubtitleSettings style;
    m_pSettingManager->getSubtitleSettings(style);
    // Alpha 0..255 maps onto the slider's 0..200, so 51 gives 40; the edit shows alpha divided by
    // 2.55 as a whole percent.
    ui->m_sliderAlpha->setValue(200 * style.m_alpha / 255);
    ui->m_leAlphaValue->setText(QString::number(int(style.m_alpha / 2.55)));
    // marginY is a fraction: 0.05 gives slider 50 and edit text 5.
    ui->m_sliderPosition->setValue(style.m_marginY * 1000);
    ui->m_lePositionValue->setText(QString::number(int(style.m_marginY * 100)));
    ui->m_sliderScale->setValue(scaleToSlider(style.m_scaleX));
    ui->m_leScaleValue->setText(QString::number(style.m_scaleX));
    if (style.m_position == Bottom) {
        ui->m_rbtnBottom->setChecked(true);
    } else if (style.m_position == Top) {
        ui->m_rbtnTop->setChecked(true);
    } else if (style.m_position == Middle) {
        ui->m_rbtnMiddle->setChecked(true);
    } else {
        // A position the page does not offer checks none. Exclusive buttons refuse to be unchecked,
        // and a button switched off would send its own position: each goes off unheard, on its own.
        for (QZRRadioButton *radio : {ui->m_rbtnTop, ui->m_rbtnMiddle, ui->m_rbtnBottom}) {
            const QSignalBlocker unheard(radio);
            radio->setAutoExclusive(false);
            radio->setChecked(false);
            radio->setAutoExclusive(true);
        }
    }
    // The track list is refilled at the end of every load.
    updateSubtitleSelect();
}

void QSubtitleForm::updateSubtitleSelect()
{
    if (!m_pSettingManager)
        return;
    QZRComboBox *list = ui->m_cbbSubtitleList;
    QList<SubltItemInfo> items;
    m_pSettingManager->getSubltItemInfoList(items);
    // Non-video media, or an empty item list, leave both the list and the file field empty.
    if (m_pSettingManager->getMediaType() != MediaType_Video || items.isEmpty()) {
        list->clear();
        ui->m_leFamilyPath->clear();
        return;
    }
    // Refilled unheard, so the hub's selection stays as it is.
    list->clear();
    disconnect(list, nullptr, this, nullptr);
    for (const SubltItemInfo &item : qAsConst(items))
        list->addItem(QString::fromStdString(item.m_text), QString::fromStdString(item.m_itemData));

    SubtitleValue_Info selection;
    // The selection shown comes from getSubtitleTemp, while subtitleSelectedChanged reads and
    // writes it through getSubtitle and setSubtitle.
    m_pSettingManager->getSubtitleTemp(selection);
    // The check mark follows whether the selected index is other than 0.
    list->setCheckState(selection.m_subtitleIndex != 0);
    list->setCurrentIndex(selection.m_subtitleIndex);
    ui->m_leFamilyPath->setText(list->itemData(selection.m_subtitleIndex).toString());
    connect(list, QOverload<int>::of(&QComboBox::currentIndexChanged), this, &QSubtitleForm::subtitleSelectedChanged);
}

void QSubtitleForm::changeUpdate()
{
    emit emitSubtitleChange();
}

void QSubtitleForm::progressValue(double value)
{
    if (!m_pSettingManager)
        return;
    SubtitleSettings style;
    m_pSettingManager->getSubtitleSettings(style);
    if (sender() == ui->m_sliderAlpha) {
        // The value is used as a fraction: 0.6 gives alpha 153 and edit text 60.
        const int alpha = int(255 * value);
        if (alpha == style.m_alpha)
            return;
        style.m_alpha = alpha;
        ui->m_leAlphaValue->setText(QString::number(int(100 * value)));
    } else if (sender() == ui->m_sliderPosition) {
        if (value == style.m_marginY)
            return;
        // The margin takes the value as it is, 0.3 showing as 30 in the edit.
        style.m_marginY = value;
        ui->m_lePositionValue->setText(QString::number(int(100 * value)));
    } else if (sender() == ui->m_sliderScale) {
        // Values between 0.49 and 0.51 snap to 100 %; otherwise 0.75 gives exponent 1000 and 200
        // %, and 0.25 gives 50 %.
        const double exponent = value > 0.49 && value < 0.51 ? 0 : (value - 0.5) * 4000;
        const double scale = 100 * std::pow(2.0, exponent / 1000);
        // The record holds whole percents, so moves within one percent send nothing.
        if (int(scale) == style.m_scaleX)
            return;
        style.m_scaleX = int(scale);
        style.m_scaleY = int(scale);
        ui->m_leScaleValue->setText(QString::number(qRound(scale)));
    } else {
        return;
    }
    m_pSettingManager->setSubtitleSettings(style);
}

void QSubtitleForm::textEdited(QString text)
{
    if (!m_pSettingManager)
        return;
    // Text that is not a number reads as 0.
    const int value = text.toInt(nullptr, 10);
    SubtitleSettings style;
    m_pSettingManager->getSubtitleSettings(style);
    if (sender() == ui->m_leAlphaValue) {
        // Anything above 100 becomes 100 and the edit is rewritten with it. 60 puts the slider at
        // 120 and alpha at 255 * 60 / 100 = 153.
        const int percent = qMin(value, 100);
        ui->m_leAlphaValue->setText(QString::number(percent));
        ui->m_sliderAlpha->setValue(2 * percent);
        const int alpha = 255 * percent / 100;
        if (alpha == style.m_alpha)
            return;
        style.m_alpha = alpha;
    } else if (sender() == ui->m_lePositionValue) {
        const int percent = qMin(value, 100);
        ui->m_lePositionValue->setText(QString::number(percent));
        // 30 puts the slider at 300 and the margin at 0.3.
        ui->m_sliderPosition->setValue(10 * percent);
        if (percent / 100.0 == style.m_marginY)
            return;
        style.m_marginY = percent / 100.0;
    } else if (sender() == ui->m_leScaleValue) {
        // Typed digit by digit, a scale passes through values out of range ("1" on the way to "150"):
        // those wait for the edit to be finished, where the clamp applies.
        if (value >= LeastScale && value <= MostScale)
            applyScale(value);
        // Out-of-range scale text is neither applied nor corrected here; eventFilter clamps it
        // once the edit is finished.
        return;
    } else {
        return;
    }
    m_pSettingManager->setSubtitleSettings(style);
}

// Return, Enter or the focus leaving finish typing in the scale edit: its text is clamped and shown
// clamped. A text the user did not change (loaded, or written by the slider) stays as it is.
bool QSubtitleForm::eventFilter(QObject *watched, QEvent *event)
{
    // isModified is set by typing and reset by setText, so once the clamp rewrites the text a
    // later focus loss does nothing more.
    if (watched == ui->m_leScaleValue && m_pSettingManager && ui->m_leScaleValue->isModified()) {
        const bool finished = event->type() == QEvent::FocusOut
            || (event->type() == QEvent::KeyPress
                && (static_cast<QKeyEvent *>(event)->key() == Qt::Key_Return
                    || static_cast<QKeyEvent *>(event)->key() == Qt::Key_Enter));
        if (finished) {
            // "1000" becomes 400 and "10" becomes 25; text that is not a number reads as 0 and
            // becomes 25.
            const int scale = qBound(LeastScale, ui->m_leScaleValue->text().toInt(nullptr, 10), MostScale);
            ui->m_leScaleValue->setText(QString::number(scale));
            applyScale(scale);
        }
    }
    // The event still goes on to the edit afterwards.
    return QWidget::eventFilter(watched, event);
}

// Both scale fields, sent only when they change; the slider follows.
void QSubtitleForm::applyScale(int scale)
{
    // The slider is moved even when the record already holds this scale, so it always catches up
    // with typed text.
    ui->m_sliderScale->setValue(scaleToSlider(scale));
    SubtitleSettings style;
    m_pSettingManager->getSubtitleSettings(style);
    if (scale == style.m_scaleX)
        return;
    style.m_scaleX = scale;
    style.m_scaleY = scale;
    m_pSettingManager->setSubtitleSettings(style);
}

void QSubtitleForm::subtitleSelectedChanged(int index)
{
    // Clearing the list can report -1, which is ignored here.
    if (index < 0 || !m_pSettingManager)
        return;
    SubtitleValue_Info selection;
    // Only the index and the item data of the current selection change; its other fields are
    // written back as read.
    m_pSettingManager->getSubtitle(selection);
    const QString data = ui->m_cbbSubtitleList->itemData(index).toString();
    selection.m_subtitleIndex = index;
    selection.m_itemData = data.toUtf8().toStdString();
    m_pSettingManager->setSubtitle(selection);
    ui->m_leFamilyPath->setText(data);
}

// Runs for the button switched off and then for the one switched on, so the latter's value stays.
void QSubtitleForm::onRadioButton()
{
    if (!m_pSettingManager)
        return;
    SubtitleSettings style;
    m_pSettingManager->getSubtitleSettings(style);
    if (sender() == ui->m_rbtnBottom)
        style.m_position = Bottom;
    else if (sender() == ui->m_rbtnTop)
        style.m_position = Top;
    else if (sender() == ui->m_rbtnMiddle)
        style.m_position = Middle;
    m_pSettingManager->setSubtitleSettings(style);
}

void QSubtitleForm::onSetFamily()
{
    const QString path = QFileDialog::getOpenFileName(
        this, tr("Open Subtitle File"), QDir::homePath(),
        tr("Subtitles (*.ASS *.SSA *.SRT *.SUB *.SMI *.SAMI *.SUP *.LRC *.WEBVTT *.VTT "
           "*.ass *.ssa *.srt *.sub *.smi *.sami *.sup *.lrc *.webvtt *.vtt)"));
    // Cancelling gives an empty path; picking the file already shown does nothing.
    if (path.isEmpty() || path == ui->m_leFamilyPath->text() || !m_pSettingManager)
        return;

    QZRComboBox *list = ui->m_cbbSubtitleList;
    QList<SubltItemInfo> items;
    m_pSettingManager->getSubltItemInfoList(items);
    const std::string data = path.toUtf8().toStdString();
    // The manager's index is used as the combo box index, relying on updateSubtitleSelect having
    // filled the list from the same items in order; the new selection reaches the manager through
    // subtitleSelectedChanged while that slot is connected.
    for (int i = 0; i < items.size(); ++i) {
        if (items.at(i).m_itemData == data) {
            list->setCurrentIndex(i);
            ui->m_leFamilyPath->setText(path);
            return;
        }
    }

    ui->m_leFamilyPath->setText(path);
    const QFileInfo file(path);
    // %1 is the upper-cased suffix and %2 the base name, so "/a/movie.en.srt" shows as
    // "(movie.en)[SRT]".
    const QString text = QString("(%2)[%1]").arg(file.suffix().toUpper(), file.completeBaseName());
    list->addItem(text, path);
    // Selecting the new last entry runs subtitleSelectedChanged when connected, before the longer
    // list is stored below.
    list->setCurrentIndex(list->count() - 1);
    if (list->listWidget())
        list->listWidget()->scrollToTop();
    items.append(SubltItemInfo{text.toUtf8().toStdString(), data});
    // The new entry goes into the manager's list too, so the next refill keeps it.
    m_pSettingManager->setSubltItemInfoList(items);
    emit emitSubtitleChange();
}

void QSubtitleForm::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    const auto rightOf = [](QWidget *widget, int gap) { return widget->geometry().right() + gap; };

    // Columns start at x 20, 247 and width() - 316; within a row each control is placed a fixed
    // gap right of the previous one's last pixel.
    ui->m_lblTrack->move(20, 57);
    ui->m_cbbSubtitleList->move(rightOf(ui->m_lblTrack, 6), 57);
    const int y1 = ui->m_lblTrack->geometry().bottom() + 25;
    ui->m_lblFile->move(20, y1);
    ui->m_leFamilyPath->move(rightOf(ui->m_lblFile, 6), y1);
    // A negative gap makes the button overlap the field's right end.
    ui->m_btnSetFamily->move(rightOf(ui->m_leFamilyPath, -2), y1);
    ui->m_btnSetSubtitleFont->move(rightOf(ui->m_btnSetFamily, 6), y1);

    ui->m_lblPosition->move(247, 57);
    ui->m_rbtnTop->move(rightOf(ui->m_lblPosition, 6), 57);
    ui->m_rbtnMiddle->move(rightOf(ui->m_rbtnTop, 6), 57);
    ui->m_rbtnBottom->move(rightOf(ui->m_rbtnMiddle, 6), 57);
    const int y2 = ui->m_lblPosition->geometry().bottom() + 25;
    ui->m_lblMargin->move(247, y2);
    ui->m_sliderPosition->move(rightOf(ui->m_lblMargin, 6), y2);
    // Value edits sit 2 pixels lower than their sliders.
    ui->m_lePositionValue->move(rightOf(ui->m_sliderPosition, 6), ui->m_lblPosition->geometry().bottom() + 27);

    const int x3 = width() - 316;
    ui->m_lblTransparency->move(x3, 57);
    ui->m_sliderAlpha->move(rightOf(ui->m_lblTransparency, 6), 57);
    ui->m_leAlphaValue->move(rightOf(ui->m_sliderAlpha, 6), 59);
    const int y3 = ui->m_lblTransparency->geometry().bottom() + 25;
    ui->m_lblScale->move(x3, y3);
    ui->m_sliderScale->move(rightOf(ui->m_lblScale, 6), y3);
    ui->m_leScaleValue->move(rightOf(ui->m_sliderScale, 6), ui->m_lblTransparency->geometry().bottom() + 27);
}

void QSubtitleForm::paintEvent(QPaintEvent *event)
{
    QWidget::paintEvent(event);
    QPainter painter(this);
    painter.setPen(QPen(QColor(22, 22, 22), 1));
    const int height = this->height() - 31;
    // Three frames around the columns placed by resizeEvent, each starting 30 pixels down and
    // ending 1 pixel above the page's bottom.
    painter.drawRect(20, 30, 222, height);
    painter.drawRect(252, 30, 265, height);
    painter.drawRect(527, 30, 295, height);
}
