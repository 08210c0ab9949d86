/*
 * Helpers that give the toolkit's widgets one dark look: white text, grey text when disabled, dark
 * menu and list items, and skin images found through QIAnyUtil::getResourcePath. Each helper
 * returns at once on a null widget. The larger helpers build on smaller ones: InitZRButtonEx runs
 * InitZRButton, InitQZRLineEditEx runs InitQZRLineEdit, and most of them end in InitFont and
 * InitPalette. Fonts and palettes are copied from the widget, changed and set back, so anything
 * the helper does not touch is kept.
 */
#include "toolkit/qinitctrlstyle.h"

#include "services/qianyutil.h"
#include "toolkit/qzrbaseslider.h"
#include "toolkit/qzrbuttonextend.h"
#include "toolkit/qzrcombobox.h"
#include "toolkit/qzrdoublespinbox.h"
#include "toolkit/qzrlineeditex.h"
#include "toolkit/qzrmenu.h"
#include "toolkit/qzrradiobutton.h"
#include "toolkit/qzrscrollbar.h"

#include <QLabel>

namespace {

// Colours shared by the helpers below; DisabledGrey is the text colour of anything disabled, and
// Dark and Selected fill the items of menus and combo boxes.
const QColor White(255, 255, 255);
const QColor DisabledGrey(102, 102, 102);
const QColor Dark(56, 56, 56);
const QColor Selected(73, 73, 73);

}

// Disabled window text is always set to DisabledGrey, and then the given role is set to the colour
// in every colour group.
void QInitCtrlStyle::InitPalette(QWidget *widget, QPalette::ColorRole role, QColor color)
{
    if (!widget)
        return;
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Disabled, QPalette::WindowText, DisabledGrey);
    palette.setBrush(role, QBrush(color));
    widget->setPalette(palette);
}

// The family is always Tahoma; only the size varies.
void QInitCtrlStyle::InitFont(QWidget *widget, int pixelSize)
{
    InitFontFamily(widget, "Tahoma", pixelSize);
}

// The size is set in pixels, not points.
void QInitCtrlStyle::InitFontFamily(QWidget *widget, QString family, int pixelSize)
{
    if (!widget)
        return;
    QFont font = widget->font();
    font.setFamily(family);
    font.setPixelSize(pixelSize);
    widget->setFont(font);
}

// The text is white, through the WindowText role that labels paint with.
void QInitCtrlStyle::InitLabel2(QLabel *label, QString text, int pixelSize)
{
    if (!label)
        return;
    InitFont(label, pixelSize);
    label->setText(text);
    InitPalette(label, QPalette::WindowText, White);
}

// The button is resized to exactly the given size and uses a 12-pixel font; the text gets three
// white colours and one grey-blue.
void QInitCtrlStyle::InitZRButton(QZRBaseButton *button, int width, int height)
{
    if (!button)
        return;
    button->setButtonImage(QIAnyUtil::getResourcePath("/images/Common/btn_common.png"), true);
    button->setTextColor(White, White, White, QColor(73, 79, 89));
    button->resize(width, height);
    InitFont(button, 12);
}

// The icon and text rectangles are fixed and do not follow the width and height: QRect with two
// corner points includes both corners, so the icon area is 16 by 16 at (5,3) and the text area is
// 43 by 22 at (19,0).
void QInitCtrlStyle::InitZRButtonEx(QZRButtonExtend *button, int width, int height)
{
    if (!button)
        return;
    InitZRButton(button, width, height);
    button->setIconColorRect(QRect(QPoint(5, 3), QPoint(20, 18)));
    button->setTextRect(QRect(QPoint(19, 0), QPoint(61, 21)));
}

// Text is centred and white through the Text role that line edits paint with.
void QInitCtrlStyle::InitQZRLineEdit(QZRLineEdit *edit)
{
    if (!edit)
        return;
    edit->setBackgroundImage(QIAnyUtil::getResourcePath("/images/Common/edit_background.png"));
    edit->onlyInputNumber();
    edit->setAlignment(Qt::AlignCenter);
    InitFont(edit, 12);
    InitPalette(edit, QPalette::Text, White);
}

// The symbol font repeats the 12-pixel Tahoma that InitQZRLineEdit has just given the edit.
void QInitCtrlStyle::InitQZRLineEditEx(QZRLineEditEx *edit)
{
    if (!edit)
        return;
    InitQZRLineEdit(edit);
    QFont font = edit->font();
    font.setFamily("Tahoma");
    font.setPixelSize(12);
    edit->setSymbolFont(font);
}

// No font is set here, so the spin box keeps its own; the 3-pixel left margin keeps the text off
// the background's edge.
void QInitCtrlStyle::InitQZRDoubleSpinBox(QZRDoubleSpinBox *spinBox)
{
    if (!spinBox)
        return;
    spinBox->setBackgroundImage(QIAnyUtil::getResourcePath("/images/Common/edit_background.png"));
    spinBox->setUpAndDownBtnImage(QIAnyUtil::getResourcePath("/images/Settings/spinBox_up.png"),
                                  QIAnyUtil::getResourcePath("/images/Settings/spinBox_down.png"), true);
    spinBox->setTextMargins(3, 0, 0, 0);
    InitPalette(spinBox, QPalette::Text, White);
}

// Images and the policy are set only for Horizontal and Vertical; for any other policy the slider
// keeps its images, but the offsets and format below are still reset.
void QInitCtrlStyle::InitQZRSlider(QZRBaseSlider *slider, QZRBaseProgress::ProgressPolicy policy)
{
    if (!slider)
        return;
    if (policy == QZRBaseProgress::Horizontal) {
        slider->setProgressPolicy(policy);
        slider->setBottomImage(QIAnyUtil::getResourcePath("/images/Common/slider_bottom.png"));
        slider->setTopImage(QIAnyUtil::getResourcePath("/images/Common/slider_top.png"));
        slider->setBtnImage(QIAnyUtil::getResourcePath("/images/Common/slider_image.png"));
    } else if (policy == QZRBaseProgress::Vertical) {
        slider->setProgressPolicy(policy);
        slider->setBottomImage(QIAnyUtil::getResourcePath("/images/Common/slider_v_bottom.png"));
        slider->setTopImage(QIAnyUtil::getResourcePath("/images/Common/slider_v_top.png"));
        slider->setBtnImage(QIAnyUtil::getResourcePath("/images/Common/slider_v_image.png"));
    }
    slider->setOffset(0, 0);
    slider->setBtnOffset(0);
    slider->setFormat(QString());
}

// Every item colour is set, so the menu draws with none of its defaults, and disabled items use
// the same grey as disabled labels.
void QInitCtrlStyle::InitZrMenu(QZRMenu *menu)
{
    if (!menu)
        return;
    menu->setFrameWidth(1);
    menu->setFrameColor(Qt::black);
    menu->setAreaColor(Dark);
    menu->setItemColor(Dark);
    menu->setItemTextColor(White);
    menu->setItemSelectColor(Selected);
    menu->setItemTextSelectColor(White);
    menu->setItemTextEabledColor(DisabledGrey);
    menu->setItemEabledColor(Dark);
    menu->setSeparatorColor(Qt::black);
    menu->setCheckStateImage(QIAnyUtil::getResourcePath("/images/Common/btn_check_on.png"), QIAnyUtil::getResourcePath("/images/Common/btn_check_off.png"));
    InitFont(menu, 12);
}

// Only two shades are used, and the handle has the same colour when idle, hovered and pressed, so
// it does not change under the mouse.
void QInitCtrlStyle::InitQZRScrollBar(QZRScrollBar *scrollBar)
{
    if (!scrollBar)
        return;
    const QColor deep(31, 31, 31);
    const QColor handle(60, 60, 60);
    QZRScrollBarStyleAttribute attribute;
    attribute.m_grooveColor = deep;
    attribute.m_trackColor = deep;
    attribute.m_trackAlwaysShown = true;
    attribute.m_endColor = handle;
    attribute.m_secondColor = deep;
    attribute.m_thirdColor = deep;
    attribute.m_fourthColor = deep;
    attribute.m_handleColor = handle;
    attribute.m_handlePressedColor = handle;
    attribute.m_handleHoverColor = handle;
    attribute.m_handleMargin = 1;
    scrollBar->setStyleAttribute(attribute);
}

// Disabled text is set last: the first colour applies to every group, so grey is kept only because
// it comes after it.
void QInitCtrlStyle::InitQZRRadioButton(QZRRadioButton *button, bool fill)
{
    if (!button)
        return;
    button->setCheckImage(QIAnyUtil::getResourcePath("/images/common/Edit_selections_yes.png"),
                          QIAnyUtil::getResourcePath("/images/common/Edit_selections_no.png"), false, false);
    button->setBgFillMode(fill);
    InitFont(button, 12);
    QPalette palette = button->palette();
    palette.setColor(QPalette::WindowText, White);
    palette.setColor(QPalette::Active, QPalette::WindowText, White);
    palette.setColor(QPalette::Disabled, QPalette::WindowText, DisabledGrey);
    button->setPalette(palette);
}

// The arrow button's left margin is the width less 17 (83 for a width of 100), and the text keeps
// 17 pixels clear on the right so it stays out of the arrow's strip. The item font is copied
// before InitFont runs, so items keep the family the combo had before, at 12 pixels.
void QInitCtrlStyle::InitZRCombox(QZRComboBox *combo, int width, int height, QString background)
{
    if (!combo)
        return;
    combo->setBackgroundImage(background.isEmpty() ? QIAnyUtil::getResourcePath("/images/common/cmb_common.png") : background);
    combo->setButtonImage(QIAnyUtil::getResourcePath("/images/common/btn_arrow.png"), true);
    combo->setBtnMode(true);
    combo->setBtnMargins(width - 17, -1, 0, 0);
    combo->setDrawTextMargins(5, 0, 17, 1);
    combo->resize(width, height);
    combo->setTextColor(White);
    combo->setItemHeight(22);
    combo->setItemBorder(1, Qt::black);
    combo->setItemBgColor(Dark);
    combo->setItemSelectedColor(Selected);
    combo->setItemTextColor(White);
    QFont itemFont = combo->font();
    itemFont.setPixelSize(12);
    combo->setItemFont(itemFont);
    InitFont(combo, 12);
    InitPalette(combo, QPalette::WindowText, White);
}
