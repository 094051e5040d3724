/*
 * Builds the About box. AboutPicture puts eight points into a one-series table, fits the basis 1,
 * x, x² to them with FitRecord, and draws the points and the fitted curve with the plot renderer
 * into an image of the picture's fixed size. The TAboutBox constructor stacks that image, a
 * version caption, a sunken rule, a contact caption and a TGrlink at fixed positions. The link's
 * URL is the help target, and showEvent looks it up again before each showing.
 */
#include "app/about/AboutBox.h"

#include "app/about/Grlink.h"
#include "app/about/Help.h"
#include "approx/Approximation.h"
#include "plot/GraphField2D.h"
#include "plot/PlotRender.h"
#include "prompts/DialogLook.h"
#include "settings/PlotSettings.h"
#include "table/QuorTable.h"

#include <QFrame>
#include <QLabel>
#include <QPixmap>
#include <vector>

namespace ornel {

namespace {

constexpr TColor kNavy = 0x00800000; // red in the low byte: RGB 0, 0, 128
constexpr TColor kWhite = 0x00FFFFFF;
constexpr TColor kLightGrey = 0x00E0E0E0;

QFont ArialPixels(int pixels, bool bold) {
    QFont f("Arial");
    f.setPixelSize(pixels);
    f.setBold(bold);
    return f;
}

} // namespace

QImage AboutPicture() {
    // Eight "measurements" scattered about a parabola, and the parabola fitted to them.
    static constexpr double kValues[] = {0.7, 0.5, 1.3, 1.7, 3.1, 4.0, 6.1, 7.6};
    // The count comes from the array, so adding a value extends both the table and the loop below.
    constexpr int kPoints = static_cast<int>(std::size(kValues));
    TQuorTable table;
    table.SetPointCount(kPoints);
    table.SetSeriesCount(1);
    // The table is addressed from 1 here: row i gets x = i - 1, so the points lie at x = 0 through
    // 7 and the value for row i is kValues[i - 1].
    for (int i = 1; i <= kPoints; ++i) {
        table.SetX(i, i - 1);
        table.AddValue(i, 1, kValues[i - 1]);
    }

    std::vector<TFunctionRecord> approximations(1);
    TFunctionRecord& fit = approximations.front();
    fit.Color = kNavy;
    fit.LineWidth = 2;
    fit.Series = 0;
    // The basis has to be set before FitRecord, which computes the record's coefficients for these
    // functions against the table.
    SetBasis(fit, {"1", "x", "x pwr 2"});
    FitRecord(fit, table);

    TPlotSettings settings = DefaultPlotSettings();
    // The x range -0.5 to 7.5 frames the points at x = 0 to 7 with half a unit on each side, and y
    // from -0.8 to 8.6 leaves room around the values from 0.5 to 7.6.
    settings.X1 = -0.5;
    settings.X2 = 7.5;
    settings.Y1 = -0.8;
    settings.Y2 = 8.6;
    settings.StepX1 = 1;
    settings.StepX2 = 5;
    settings.StepY1 = 1;
    settings.StepY2 = 5;
    settings.ColorX1 = settings.ColorY1 = kLightGrey;
    settings.ColorX2 = settings.ColorY2 = clSilver;
    settings.ColorAxes = clGray;
    settings.ColorBG = kWhite;
    settings.WriteX = settings.WriteY = false;

    std::vector<TSeriesDisplay> seriesDisplay(1);
    seriesDisplay.front().Color = clRed;
    seriesDisplay.front().Marker = 0;
    seriesDisplay.front().Approximation = 0;

    TLabelFont fontX, fontY;
    TGraphField2D field(kAboutPictureWidth, kAboutPictureHeight);
    // The table is passed to the scene so the series' points are drawn along with the curve, on a
    // field exactly the picture's size.
    RedrawPlot(field, MakeScene(settings, fontX, fontY, seriesDisplay, approximations, &table),
               kAboutPictureWidth, kAboutPictureHeight);
    // The copy is cut to kAboutPictureWidth by kAboutPictureHeight from the top-left corner, so
    // the label's fixed geometry matches the image.
    return field.Canvas().Image().copy(0, 0, kAboutPictureWidth, kAboutPictureHeight);
}

TAboutBox::TAboutBox(TPrompts& prompts, QWidget* parent) : QDialog(parent) {
    // The client width of 225 is the 209-pixel picture plus an 8-pixel margin on each side.
    SetUpFixedDialog(*this, "AboutBox", "О программе", {225, 212});

    imgPicture = new QLabel(this);
    imgPicture->setGeometry(8, 8, kAboutPictureWidth, kAboutPictureHeight);
    imgPicture->setPixmap(QPixmap::fromImage(AboutPicture()));

    lVersion = new QLabel("ORNEL+  версия 1.3", this);
    lVersion->setTextFormat(Qt::PlainText);
    lVersion->setFont(ArialPixels(16, true));
    lVersion->setAlignment(Qt::AlignCenter);
    // The picture ends at 8 + 105 = 113, so the version text starts 8 pixels below it; the rule at
    // 149 follows the 22-pixel text at 121 with a 6-pixel gap.
    lVersion->setGeometry(8, 121, kAboutPictureWidth, 22);

    bvRule = new QFrame(this);
    bvRule->setFrameShape(QFrame::HLine);
    bvRule->setFrameShadow(QFrame::Sunken);
    bvRule->setGeometry(8, 149, kAboutPictureWidth, 4);

    lContact = new QLabel("По всем вопросам обращаться:", this);
    lContact->setTextFormat(Qt::PlainText);
    lContact->setGeometry(8, 159, kAboutPictureWidth, 18);

    // There is no product web page: questions are answered by the help page.
    glWebPage = new TGrlink(prompts, "Справка ORNEL+", this);
    // setFont replaces the underlined font that TGrlink's constructor set, so the underline has to
    // be set again here.
    QFont f = ArialPixels(16, false);
    f.setUnderline(true);
    glWebPage->setFont(f);
    glWebPage->SetFontColor(QColor(0, 0, 128));
    glWebPage->SetActiveColor(Qt::red);
    // This first lookup uses the current directory at construction; showEvent repeats it.
    glWebPage->SetURL(HelpTarget());
    glWebPage->move(8, 181);
    glWebPage->adjustSize(); // only the caption itself is the link
}

void TAboutBox::showEvent(QShowEvent* event) {
    // The page is looked for again at every showing: the current directory may have changed
    // since the box was created.
    glWebPage->SetURL(HelpTarget());
    // The URL is set before the base handler runs, so it is current by the time the box appears.
    QDialog::showEvent(event);
}

} // namespace ornel
