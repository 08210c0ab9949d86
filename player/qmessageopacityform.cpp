/*
 * A frameless, always-on-top message box with a skinned background, a text label, an optional
 * support link and checkbox, and buttons drawn from images. Close and OK share one path, which
 * also runs when QDialogKeys recognises a key. startOpacity shows the box fully opaque and starts
 * a timer. Once the first second passes, each tick lowers the opacity by 0.1 until the box closes
 * itself. When fading is switched on, the pointer entering the box pauses the fade and leaving it
 * starts it again.
 */
#include "player/qmessageopacityform.h"

#include "player/qdialogkeys.h"
#include "services/qianyutil.h"
#include "toolkit/qinitctrlstyle.h"
#include "ui_qmessageopacityform.h"

#include <QDesktopServices>
#include <QTimer>
#include <QUrl>

namespace {

const QColor White(255, 255, 255);

// No support page is published yet; the link stays hidden and opens nothing.
const char *const SupportAddress = "";

}

QMessageOpacityForm::QMessageOpacityForm(QWidget *parent) : QZRDialog(parent), ui(new Ui_QMessageOpacityForm)
{
    ui->setupUi(this);
    setAttribute(Qt::WA_TranslucentBackground);
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    initControls();

    setBackgroundImage(QIAnyUtil::getResourcePath("/images/bg_1.png"), false);
    resize(351, 125);
    const rectSize corner{50, 50};
    setGridViewInfo(corner, corner, corner, corner);
    setTitleRect(QRect());
    QBaseDrawWidget::setAlignment(Qt::AlignCenter);
    QPalette palette = this->palette();
    palette.setColor(QPalette::WindowText, White);
    setPalette(palette);
    setMoveTopHeight(30);
    setStretchWidth(6);
    QInitCtrlStyle::InitFont(this, 12);
    installEventFilter(this);
}

QMessageOpacityForm::~QMessageOpacityForm()
{
    delete ui;
}

void QMessageOpacityForm::initControls()
{
    m_pOpacityTimer = new QTimer(this);
    ui->m_btnClose->setButtonImage(QIAnyUtil::getResourcePath("/images/btn_close.png"), true);
    ui->m_btnMin->setButtonImage(QIAnyUtil::getResourcePath("/images/btn_min.png"), true);
    // Only the close button acts; the minimise and maximise buttons are drawn disabled.
    ui->m_btnMin->setEnabled(false);
    ui->m_btnMax->setButtonImage(QIAnyUtil::getResourcePath("/images/btn_max.png"), true);
    ui->m_btnMax->setEnabled(false);
    ui->m_btnOk->setButtonImage(QIAnyUtil::getResourcePath("/images/btn_common.png"), true);
    for (QLabel *label : {ui->m_lblSuppport, ui->m_lblText}) {
        QInitCtrlStyle::InitPalette(label, QPalette::WindowText, White);
        QInitCtrlStyle::InitFont(label, 12);
    }
    connect(m_pOpacityTimer, &QTimer::timeout, this, &QMessageOpacityForm::onTimer);
    connect(ui->m_btnClose, &QPushButton::clicked, this, &QMessageOpacityForm::onClose);
    connect(ui->m_btnOk, &QPushButton::clicked, this, &QMessageOpacityForm::onClose);
    connect(ui->m_lblSuppport, &QLabel::linkActivated, this, &QMessageOpacityForm::openUrl);
}

void QMessageOpacityForm::setMessageText(QString text)
{
    // The label is placed 50 pixels in and just above the middle: with the height of 125 set by
    // the constructor, y is 57. Unlike the other overload, this one leaves the OK button's
    // visibility as it is.
    placeText(text, 50, height() / 2 - 5);
}

void QMessageOpacityForm::setMessageText(QString text, int x, int y)
{
    placeText(text, x, y);
    ui->m_btnOk->show();
}

void QMessageOpacityForm::placeText(const QString &text, int x, int y)
{
    ui->m_lblText->setText(text);
    ui->m_lblText->adjustSize();
    // The label spans the form's full width and a fixed 40 pixels, so longer text wraps inside
    // that box.
    ui->m_lblText->setGeometry(x, y, width(), 40);
    ui->m_lblText->setWordWrap(true);
    ui->m_lblText->setAlignment(Qt::AlignTop);
}

void QMessageOpacityForm::startOpacity()
{
    setWindowOpacity(1.0);
    m_pOpacityTimer->start(1000);
}

void QMessageOpacityForm::setShowlink(int x, int y, bool show)
{
    ui->m_lblSuppport->setVisible(show);
    ui->m_lblSuppport->move(x, y);
}

void QMessageOpacityForm::setCheckShow(bool show)
{
    ui->m_ckbNote->setVisible(show);
}

void QMessageOpacityForm::setIsOpacity(bool opacity)
{
    m_bIsOpacity = opacity;
}

void QMessageOpacityForm::setXmlSetting()
{
}

// One fade step. The opacity is read back from the window, which may keep it in coarser steps.
void QMessageOpacityForm::onTimer()
{
    const double opacity = windowOpacity();
    // The first tick arrives after the 1 s wait at opacity 1.0 and switches the timer to 50 ms
    // steps. With exact read-back, the opacity goes 0.9, 0.8 and so on, and the box closes on the
    // tick that reads below 0.1, about half a second later.
    if (opacity > 0.9)
        m_pOpacityTimer->start(50);
    if (opacity < 0.1) {
        m_pOpacityTimer->stop();
        close();
        return;
    }
    setWindowOpacity(opacity - 0.1);
}

void QMessageOpacityForm::onClose()
{
    // Restoring full opacity before closing means a reopened box does not start half faded.
    setWindowOpacity(1.0);
    m_pOpacityTimer->stop();
    close();
}

void QMessageOpacityForm::openUrl(QString)
{
    // The text of the activated link is ignored; the fixed SupportAddress is always opened.
    QDesktopServices::openUrl(QUrl(QString::fromLatin1(SupportAddress)));
}

void QMessageOpacityForm::enterEvent(QEvent *event)
{
    // Without fading switched on, hovering does not stop a fade that startOpacity began.
    if (m_bIsOpacity) {
        setWindowOpacity(1.0);
        m_pOpacityTimer->stop();
    }
    QWidget::enterEvent(event);
}

void QMessageOpacityForm::leaveEvent(QEvent *event)
{
    if (m_bIsOpacity) {
        setWindowOpacity(1.0);
        // Leaving restarts the full one-second wait, not the 50 ms steps.
        m_pOpacityTimer->start(1000);
    }
    QWidget::leaveEvent(event);
}

void QMessageOpacityForm::resetControlLocation()
{
    ui->m_btnClose->move(13, 13);
    // The buttons form a row with 8-pixel gaps: for example, a close button 20 pixels wide puts
    // the minimise button at x 41.
    ui->m_btnMin->move(ui->m_btnClose->x() + ui->m_btnClose->width() + 8, 13);
    ui->m_btnMax->move(ui->m_btnMin->x() + ui->m_btnMin->width() + 8, 13);
}

bool QMessageOpacityForm::eventFilter(QObject *watched, QEvent *event)
{
    if (QDialogKeys::handle(event, [this] { onClose(); }))
        return true;
    return QDialog::eventFilter(watched, event);
}
