/*
 * A fixed-size frameless dialog that chooses the image format and the folder for snapshots. The
 * constructor styles the controls and fills the format list, and only then selects the stored
 * suffix and shows the stored folder, creating the folder if it is missing; the selection needs
 * the list's items. Picking a folder changes only the dialog's copy. onOk writes the format and
 * the folder to the settings and accepts, while the close and cancel buttons and the keys
 * QDialogKeys handles close without writing. closeEvent emits emitDlgClose before the base class
 * closes.
 */
#include "player/qcapturesettingdlg.h"

#include "player/qdialogkeys.h"
#include "services/qianyutil.h"
#include "services/qsettingxml.h"
#include "toolkit/qinitctrlstyle.h"
#include "ui_qcapturesettingdlg.h"

#include <QDir>
#include <QFileDialog>

namespace {

// Where a control ends: the first column and row past it.
int endX(const QWidget *control)
{
    return control->x() + control->width();
}

int endY(const QWidget *control)
{
    return control->y() + control->height();
}

}

QCaptureSettingDlg::QCaptureSettingDlg(QWidget *parent) : QZRDialog(parent), ui(new Ui_QCaptureSettingDlg)
{
    ui->setupUi(this);
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    setDlgTitle(tr("Snapshot Setting"));
    setTitleRect(QRect(0, 8, 0, 0));
    QBaseDrawWidget::setAlignment(Qt::AlignCenter);
    QPalette palette = this->palette();
    palette.setColor(QPalette::WindowText, QColor(255, 255, 255));
    setPalette(palette);
    setMoveTopHeight(30);
    setStretchWidth(6);
    setBackgroundImage(QIAnyUtil::getResourcePath("/images/bg_1.png"), false);
    setAttribute(Qt::WA_TranslucentBackground);
    QFont font = this->font();
    font.setFamily(QStringLiteral("Tahoma"));
    font.setPixelSize(12);
    setFont(font);
    initControls();
    initCbbSuffix();
    setSavePath();
    setFixedSize(360, 230);
    const rectSize corner{50, 50};
    setGridViewInfo(corner, corner, corner, corner);
    installEventFilter(this);
}

QCaptureSettingDlg::~QCaptureSettingDlg()
{
    delete ui;
}

void QCaptureSettingDlg::initControls()
{
    ui->m_btnClose->setButtonImage(QIAnyUtil::getResourcePath("/images/btn_close.png"), true);
    ui->m_btnMin->setButtonImage(QIAnyUtil::getResourcePath("/images/btn_min.png"), true);
    // Minimise and maximise show their images but stay disabled.
    ui->m_btnMin->setEnabled(false);
    ui->m_btnMax->setButtonImage(QIAnyUtil::getResourcePath("/images/btn_max.png"), true);
    ui->m_btnMax->setEnabled(false);
    ui->m_btnOpen->setButtonImage(QIAnyUtil::getResourcePath("/images/Settings/btn_family.png"), true);
    ui->m_btnOpen->setToolTip(tr("Please choose destination folder"));

    QInitCtrlStyle::InitQZRLineEdit(ui->m_editPath);
    ui->m_editPath->setAlignment(Qt::AlignLeft | Qt::AlignHCenter);
    ui->m_editPath->setReadOnly(true);
    ui->m_editPath->resize(200, 24);

    QInitCtrlStyle::InitLabel2(ui->m_labFormat, tr("Format:"), 12);
    QInitCtrlStyle::InitLabel2(ui->m_labPath, tr("Save to:"), 12);

    QInitCtrlStyle::InitZRButton(ui->m_btnCancel, 64, 28);
    QInitCtrlStyle::InitZRButton(ui->m_btnOk, 64, 28);

    QInitCtrlStyle::InitZRCombox(ui->m_cmbFormat, 100, 24, QString());
    ui->m_cmbFormat->setBtnMargins(83, 8, 0, 0);
    // The item text is what onOk stores as the suffix.
    ui->m_cmbFormat->addItems({QStringLiteral("JPG"), QStringLiteral("PNG")});
    ui->m_cmbFormat->setCurrentIndex(0);

    connect(ui->m_btnClose, &QPushButton::clicked, this, &QWidget::close);
    connect(ui->m_btnCancel, &QPushButton::clicked, this, &QWidget::close);
    connect(ui->m_btnOpen, &QPushButton::clicked, this, &QCaptureSettingDlg::onOpenPath);
    connect(ui->m_btnOk, &QPushButton::clicked, this, &QCaptureSettingDlg::onOk);
}

// Only an exact match selects: a suffix stored in another letter case leaves "JPG".
void QCaptureSettingDlg::initCbbSuffix()
{
    const int index = ui->m_cmbFormat->findText(QSettingXml::getCaptureImgSuffix(), Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (index >= 0)
        ui->m_cmbFormat->setCurrentIndex(index);
}

void QCaptureSettingDlg::setSavePath()
{
    m_strSavePath = QSettingXml::getCaptrueImaSavePath();
    // A stored folder that does not exist is created before it is shown.
    if (!QDir(m_strSavePath).exists())
        QDir().mkpath(m_strSavePath);
    // Backslashes become forward slashes, and onOk stores this form unless another folder is
    // picked.
    m_strSavePath.replace(QLatin1Char('\\'), QLatin1Char('/'));
    ui->m_editPath->setText(m_strSavePath);
    // Cursor at 0 so a path longer than the box shows its start.
    ui->m_editPath->setCursorPosition(0);
}

void QCaptureSettingDlg::onOpenPath()
{
    // The browser starts in the process's current directory, not in the stored folder. A cancel
    // returns an empty string, and the old path stays.
    const QString folder = QFileDialog::getExistingDirectory(this, tr("Save to"), QStringLiteral("."),
                                                             QFileDialog::ShowDirsOnly | QFileDialog::DontUseNativeDialog);
    if (!folder.isEmpty()) {
        m_strSavePath = folder;
        ui->m_editPath->setText(folder);
    }
    ui->m_editPath->setCursorPosition(0);
}

void QCaptureSettingDlg::onOk()
{
    // Both values are written only here, before accept; closing by any other way leaves the
    // settings as they were.
    QSettingXml::setCaptureImgSuffix(ui->m_cmbFormat->currentText());
    QSettingXml::setCaptrueImaPath(m_strSavePath);
    accept();
}

bool QCaptureSettingDlg::eventFilter(QObject *watched, QEvent *event)
{
    // A key QDialogKeys handles closes the dialog; other events go on to the base filter.
    if (QDialogKeys::handle(event, [this] { close(); }))
        return true;
    return QDialog::eventFilter(watched, event);
}

void QCaptureSettingDlg::closeEvent(QCloseEvent *event)
{
    emit emitDlgClose();
    QDialog::closeEvent(event);
}

void QCaptureSettingDlg::resetControlLocation()
{
    const int W = width();
    const int H = height();
    ui->m_btnClose->move(13, 13);
    // The title buttons sit in a row at y 13, each 8 pixels after the previous one.
    ui->m_btnMin->move(endX(ui->m_btnClose) + 8, 13);
    ui->m_btnMax->move(endX(ui->m_btnMin) + 8, 13);
    ui->m_labFormat->move(28, 63);
    ui->m_cmbFormat->move(endX(ui->m_labFormat) + 5, ui->m_labFormat->y());
    // The path row sits 19 pixels below the format label, with its box 5 pixels after its caption.
    ui->m_labPath->move(28, endY(ui->m_labFormat) + 19);
    ui->m_editPath->move(endX(ui->m_labPath) + 5, ui->m_labPath->y());
    // The open button overlaps the path box's last column by one pixel.
    ui->m_btnOpen->move(endX(ui->m_editPath) - 1, ui->m_labPath->y());
    // Cancel sits 28 pixels in from the right and bottom edges and OK 20 pixels to its left: at
    // 360 by 230 with 64 by 28 buttons, Cancel lands at (268, 174) and OK at (184, 174).
    ui->m_btnCancel->move(W - 28 - ui->m_btnCancel->width(), H - 28 - ui->m_btnCancel->height());
    ui->m_btnOk->move(ui->m_btnCancel->x() - 20 - ui->m_btnOk->width(), ui->m_btnCancel->y());
}
