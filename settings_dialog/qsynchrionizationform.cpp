/*
 * Lets the user set audio and subtitle delay, each from -10 to 10 seconds, with a slider and a
 * line edit that follow each other. Sliders run 0..20, where 10 means no delay, so a slider value
 * is always the delay plus 10. setSettingManager must be called first: it makes loadingSetting
 * fill both rows from the manager, and the slider and edit handlers return early while no manager
 * is set. A change is written to the manager only when it differs from the stored delay.
 * resizeEvent and paintEvent share one geometry of two framed boxes side by side, with one row of
 * controls centred in each.
 */
#include "settings_dialog/qsynchrionizationform.h"

#include "engine/qmediasettingmanager.h"
#include "toolkit/qinitctrlstyle.h"
#include "toolkit/qzrbasebutton.h"
#include "toolkit/qzrbaseslider.h"
#include "toolkit/qzrlineeditex.h"
#include "ui_qsynchrionizationform.h"

#include <QDoubleValidator>
#include <QPainter>

namespace {

// QString::number ignores the locale, so the point always matches what typedLocale parses back:
// 1.234 gives "1.23", and -10 gives "-10.00".
QString delayText(double delay)
{
    return QString::number(delay, 'f', 2);
}

// Typed delays: a point before the decimals in every locale, and no group separators, so that
// "1,5" is never read as 15.
QLocale typedLocale()
{
    QLocale locale = QLocale::c();
    locale.setNumberOptions(QLocale::RejectGroupSeparator);
    return locale;
}

}

QSynchrionizationForm::QSynchrionizationForm(QWidget *parent)
    : QWidget(parent)
    , ui(new Ui_QSynchrionizationForm)
{
    // initControls works on the widgets that setupUi creates, so it must come after it.
    ui->setupUi(this);
    initControls();
}

QSynchrionizationForm::~QSynchrionizationForm()
{
    delete ui;
}

void QSynchrionizationForm::initSlider(QZRBaseSlider *slider)
{
    QInitCtrlStyle::InitQZRSlider(slider, QZRBaseProgress::Horizontal);
    // Range 0..20 holds delays -10..10 shifted by 10, and value 10 stands for zero delay until
    // loadingSetting runs.
    slider->setRange(0, 20);
    slider->setValue(10.0);
    connect(slider, &QZRBaseSlider::sendProgressValue, this, &QSynchrionizationForm::progressValue);
}

void QSynchrionizationForm::initLabel(QLabel *label)
{
    QInitCtrlStyle::InitPalette(label, QPalette::WindowText, Qt::white);
    QInitCtrlStyle::InitFont(label, 12);
}

// The number-only style, then a validator for signed decimals written the C way in every locale.
void QSynchrionizationForm::initLineEdit(QZRLineEditEx *edit, int decimals)
{
    QInitCtrlStyle::InitQZRLineEditEx(edit);
    edit->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    edit->setSymbol("s");
    edit->setSymbolColor(Qt::white);
    edit->setSymbolDrawTextMargins(0, 0, 5, 0);
    edit->setTextMargins(0, 0, 10, 0);
    // Both edits share this range but not their precision: initControls asks for 6 decimals on
    // audio and 2 on subtitle. The validator is parented to the edit, so it is deleted with it.
    auto *validator = new QDoubleValidator(-10.0, 10.0, decimals, edit);
    validator->setLocale(typedLocale());
    validator->setNotation(QDoubleValidator::StandardNotation);
    edit->setValidator(validator);
    connect(edit, &QZRLineEditEx::textEdited, this, &QSynchrionizationForm::textEdited);
    connect(edit, &QZRLineEditEx::editingFinished, this, &QSynchrionizationForm::editingFinished);
}

void QSynchrionizationForm::initControls()
{
    // The form takes no focus itself; showEvent passes focus to the audio slider.
    setFocusPolicy(Qt::NoFocus);
    ui->m_lblAudio->setText(tr("Audio:"));
    ui->m_lblSubtitle->setText(tr("Subtitle:"));
    initLabel(ui->m_lblAudio);
    initLabel(ui->m_lblSubtitle);
    initLineEdit(ui->m_leAudioValue, 6);
    initLineEdit(ui->m_leSubtitleValue, 2);
    initSlider(ui->m_sliderAudio);
    initSlider(ui->m_sliderSubtitle);
}

void QSynchrionizationForm::setSettingManager(QMediaSettingManager *manager)
{
    // The manager is only stored and never deleted here.
    m_pSettingManager = manager;
    loadingSetting();
}

void QSynchrionizationForm::loadingSetting()
{
    if (!m_pSettingManager)
        return;
    const double audio = m_pSettingManager->getAudioDelay();
    // For example, a stored audio delay of -2.5 puts the slider at 7.5 and the edit at "-2.50".
    ui->m_sliderAudio->setValue(audio + 10);
    ui->m_leAudioValue->setText(delayText(audio));
    SubtitleSettings style;
    m_pSettingManager->getSubtitleSettings(style);
    ui->m_sliderSubtitle->setValue(style.m_delay + 10);
    ui->m_leSubtitleValue->setText(delayText(style.m_delay));
}

void QSynchrionizationForm::applySubtitleDelay(double delay)
{
    // Callers check m_pSettingManager first. The whole subtitle record is read and written back
    // only when its delay changes, so its other settings stay as they were.
    SubtitleSettings style;
    m_pSettingManager->getSubtitleSettings(style);
    if (style.m_delay == delay)
        return;
    style.m_delay = delay;
    m_pSettingManager->setSubtitleSettings(style);
}

void QSynchrionizationForm::applyAudioDelay(double delay)
{
    if (m_pSettingManager->getAudioDelay() != delay)
        m_pSettingManager->setAudioDelay(delay);
}

void QSynchrionizationForm::progressValue(double value)
{
    if (!m_pSettingManager)
        return;
    // value is taken as a fraction of the slider span: 0.25 gives 0.25 * 20 - 10 = -5.0. Anything
    // between 0.49 and 0.51 snaps to exactly 0, where 0.505 would otherwise give 0.1.
    const double delay = (value > 0.49 && value < 0.51 ? 10.0 : value * 20) - 10;
    if (sender() == ui->m_sliderSubtitle) {
        ui->m_leSubtitleValue->setText(delayText(delay));
        applySubtitleDelay(delay);
    } else if (sender() == ui->m_sliderAudio) {
        ui->m_leAudioValue->setText(delayText(delay));
        applyAudioDelay(delay);
    }
}

// Typed text is read as a C-locale decimal; text that is no number yet, such as "-", applies nothing.
// A cleared edit shows "0" selected, so that the next key replaces it: typed after it, a sign
// would be refused and digits would follow the zero.
void QSynchrionizationForm::textEdited(QString text)
{
    // If the slot is called directly, edit is null and the test below returns before it is used.
    QZRLineEditEx *edit = qobject_cast<QZRLineEditEx *>(sender());
    if (!m_pSettingManager || (edit != ui->m_leSubtitleValue && edit != ui->m_leAudioValue))
        return;
    double delay = 0;
    if (text.isEmpty()) {
        edit->setText("0");
        edit->selectAll();
    } else {
        bool ok = false;
        delay = typedLocale().toDouble(text, &ok);
        if (!ok || !qIsFinite(delay))
            return;
    }
    // Text past the range can still reach this slot. For example, 15 is clamped to 10 and the edit
    // is rewritten as "10.00".
    if (delay > 10 || delay < -10) {
        delay = qBound(-10.0, delay, 10.0);
        edit->setText(delayText(delay));
    }
    if (edit == ui->m_leSubtitleValue) {
        // The slider takes the shifted value, so a typed -3 moves it to 7.
        ui->m_sliderSubtitle->setValue(delay + 10);
        applySubtitleDelay(delay);
    } else {
        ui->m_sliderAudio->setValue(delay + 10);
        applyAudioDelay(delay);
    }
}

void QSynchrionizationForm::editingFinished()
{
}

void QSynchrionizationForm::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // Centres the rows in the 129-px-high boxes that paintEvent draws from y 30: a 20-px label
    // gives (130 - 20) / 2 + 30 = 85.
    const int y = (130 - ui->m_lblSubtitle->height()) / 2 + 30;
    const auto row = [y](QLabel *label, int x, QWidget *slider, QWidget *edit) {
        label->move(x, y);
        slider->move(label->geometry().right() + 6, y);
        edit->move(slider->geometry().right() + 6, y);
    };
    row(ui->m_lblSubtitle, 64, ui->m_sliderSubtitle, ui->m_leSubtitleValue);
    // Each row is label, slider and edit, 6 px apart. The audio row starts 20 px inside the right
    // box: at width 520, boxWidth is 200, the box starts at 280 and the row at 300.
    row(ui->m_lblAudio, (width() - 120) / 2 + 100, ui->m_sliderAudio, ui->m_leAudioValue);
}

void QSynchrionizationForm::paintEvent(QPaintEvent *event)
{
    QWidget::paintEvent(event);
    QPainter painter(this);
    painter.setPen(QPen(QColor(22, 22, 22), 1));
    // Two equal boxes with 40 px at both sides and between them: at width 520 they span x 40..240
    // and 280..480.
    const int boxWidth = (width() - 120) / 2;
    painter.drawRect(40, 30, boxWidth, 129);
    painter.drawRect(boxWidth + 80, 30, boxWidth, 129);
}

void QSynchrionizationForm::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    ui->m_sliderAudio->getButton()->setFocus();
}
