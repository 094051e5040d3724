#include "app/state/AppState.h"

#include "formula/NumberText.h"
#include "table/FileError.h"
#include "table/SafeFile.h"
#include "table/TextTable.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace ornel {

void TData::CellChanged(int point, int series) {
    modified_ = true;
    if (listener_)
        listener_->CellChanged(point, series);
}

void TData::SizeChanged(int oldPointCount, int oldSeriesCount) {
    modified_ = true;
    if (listener_)
        listener_->SizeChanged(oldPointCount, oldSeriesCount);
}

void TData::HeadersChanged() {
    modified_ = true;
    if (listener_)
        listener_->HeadersChanged();
}

void TData::AllChanged() {
    modified_ = true;
    if (listener_)
        listener_->AllChanged();
}

TAppState::TAppState() : table_(Modified, listener_) {
    ConfigureNewTable(table_);
    SeriesDisplay.assign(1, TSeriesDisplay{});
    SeriesDisplay[0].Color = clRed;
}

TPlotScene TAppState::Scene() {
    TPlotScene scene;
    scene.PlotSettings = &PlotSettings;
    scene.LabelFontX = &LabelFontX;
    scene.LabelFontY = &LabelFontY;
    scene.SeriesDisplay = &SeriesDisplay;
    scene.Approximations = &Approximations;
    scene.Table = &table_;
    return scene;
}

void TAppState::RefitSeries(int series) {
    if (series < 1 || static_cast<std::size_t>(series) > SeriesDisplay.size())
        return;
    const int k = SeriesDisplay[static_cast<std::size_t>(series - 1)].Approximation;
    if (ValidApproximation(k) && Approximations[static_cast<std::size_t>(k)].AutoRecalc)
        FitApproximation(k);
}

void TAppState::RedrawIfAuto() {
    if (PlotSettings.AutoRebuild)
        RedrawPlot();
}

void TAppState::RedrawPlot() {
    if (listener_)
        listener_->Redraw();
}

void TAppState::FitApproximation(int index) {
    if (ValidApproximation(index))
        FitRecord(Approximations[static_cast<std::size_t>(index)], table_);
}

double TAppState::ApproximationError(int index) {
    if (!ValidApproximation(index))
        return 0.0;
    TFunctionRecord& record = Approximations[static_cast<std::size_t>(index)];
    if (record.Failed || record.Series == -1)
        return 0.0;
    return RecordError(record, table_);
}

int TAppState::AddApproximation() {
    Approximations.emplace_back();
    ApproximationsChanged();
    return static_cast<int>(Approximations.size()) - 1;
}

void TAppState::BindApproximation(int index, int series) {
    if (!ValidApproximation(index) || series < 1 ||
        static_cast<std::size_t>(series) > SeriesDisplay.size())
        return;
    TFunctionRecord& record = Approximations[static_cast<std::size_t>(index)];
    if (record.Series >= 0 && static_cast<std::size_t>(record.Series) < SeriesDisplay.size() &&
        SeriesDisplay[static_cast<std::size_t>(record.Series)].Approximation == index)
        SeriesDisplay[static_cast<std::size_t>(record.Series)].Approximation = -1;
    TSeriesDisplay& display = SeriesDisplay[static_cast<std::size_t>(series - 1)];
    if (ValidApproximation(display.Approximation) && display.Approximation != index)
        Approximations[static_cast<std::size_t>(display.Approximation)].Series = -1;
    display.Approximation = index;
    record.Series = series - 1;
}

int TAppState::NewApproximation() {
    const int k = AddApproximation();
    TFunctionRecord& record = Approximations[static_cast<std::size_t>(k)];
    record = TFunctionRecord{};
    record.Color = 0x00C0C0C0; // silver
    record.ShowCurve = true;
    record.AutoRecalc = false;
    record.FuncCount = 1;
    record.Failed = true; // not drawn until a fit succeeds
    record.LineWidth = 1;
    BindApproximation(k, CurrentSeries);
    return k;
}

long long TAppState::FitWork(int index) const {
    if (!ValidApproximation(index))
        return 0;
    const TFunctionRecord& record = Approximations[static_cast<std::size_t>(index)];
    if (record.Series < 0 || record.Series >= table_.SeriesCount)
        return 0;
    long long cells = 0;
    for (int p = 1; p <= table_.PointCount; ++p)
        if (table_.IsDefined(p, record.Series + 1))
            ++cells;
    return cells * std::max(1, record.FuncCount);
}

void TAppState::FillX(const std::string& formula) {
    // The entry panel's X field is not refreshed: its text no longer counts as typed.
    XEdited = false;
    table_.SetXStart(table_.GetX(1));
    table_.SetXFormula(formula);
    table_.SetXMode(gmRecurrence);
    for (int s = 1; s <= table_.SeriesCount; ++s)
        RefitSeries(s);
    RedrawIfAuto();
}

void TAppState::SelectCell(int point, int series) {
    // Selecting the last point makes room for the next entries.
    if (point + 2 > table_.PointCount + 1)
        table_.SetPointCount(table_.PointCount + 2);
    CurrentPoint = point;
    CurrentSeries = series;
}

TEntryResult TAppState::EnterValue(std::string_view xText, std::string_view yText) {
    if (XEdited) {
        XEdited = false;
        const std::optional<double> x = ParseNumber(xText);
        if (!x)
            return TEntryResult::BadX;
        if (*x != table_.GetX(CurrentPoint))
            table_.SetX(CurrentPoint, *x);
    }
    if (yText.empty()) {
        table_.ClearCell(CurrentPoint, CurrentSeries);
        return TEntryResult::Cleared;
    }
    const std::optional<double> y = ParseNumber(yText);
    if (!y)
        return TEntryResult::BadY;
    if (table_.IsDefined(CurrentPoint, CurrentSeries))
        table_.ClearCell(CurrentPoint, CurrentSeries);
    table_.AddValue(CurrentPoint, CurrentSeries, *y);
    RefitSeries(CurrentSeries);
    RedrawIfAuto();
    return TEntryResult::Stored;
}

void TAppState::ClearCell() {
    table_.ClearCell(CurrentPoint, CurrentSeries);
    RefitSeries(CurrentSeries);
    RedrawIfAuto();
}

void TAppState::ClearSeries() {
    {
        TTableUpdate batch(table_);
        for (int j = 1; j <= table_.PointCount; ++j)
            table_.ClearCell(j, CurrentSeries);
    }
    RefitSeries(CurrentSeries);
    RedrawIfAuto();
}

void TAppState::ClearPoint() {
    for (int s = 1; s <= table_.SeriesCount; ++s) {
        table_.ClearCell(CurrentPoint, s);
        RefitSeries(s);
    }
    RedrawIfAuto();
}

void TAppState::AddSeries() {
    table_.SetSeriesCount(table_.SeriesCount + 1);
    SeriesDisplay.push_back(TSeriesDisplay{});
}

bool TAppState::DeleteSeries() {
    const int n = table_.PointCount;
    const int m = table_.SeriesCount;
    if (m < 2)
        return false;
    const int deleted = CurrentSeries;
    {
        TTableUpdate batch(table_);
        for (int s = deleted; s <= m - 1; ++s) {
            for (int j = 1; j <= n; ++j)
                table_.SetLine(j, s, table_.LineAt(j, s + 1));
        }
        table_.SetSeriesCount(m - 1);
    }
    if (static_cast<std::size_t>(deleted) <= SeriesDisplay.size())
        SeriesDisplay.erase(SeriesDisplay.begin() + (deleted - 1));
    SeriesDisplay.resize(static_cast<std::size_t>(m - 1));
    // The approximations of the deleted series are unbound; those of later series follow
    // their data up by one row, so that no curve is drawn for data it was not fitted to.
    for (TFunctionRecord& record : Approximations) {
        if (record.Series == deleted - 1)
            record.Series = -1;
        else if (record.Series > deleted - 1)
            --record.Series;
    }
    if (CurrentSeries > table_.SeriesCount)
        --CurrentSeries;
    SelectCell(CurrentPoint, CurrentSeries);
    RedrawIfAuto();
    return true;
}

bool TAppState::DeletePoint() {
    const int n = table_.PointCount;
    const int m = table_.SeriesCount;
    if (n < 2)
        return false;
    {
        TTableUpdate batch(table_);
        for (int p = CurrentPoint; p <= n - 1; ++p) {
            table_.SetX(p, table_.GetX(p + 1));
            for (int s = 1; s <= m; ++s)
                table_.SetLine(p, s, table_.LineAt(p + 1, s));
        }
        table_.SetPointCount(n - 1);
    }
    if (CurrentPoint > table_.PointCount)
        --CurrentPoint;
    SelectCell(CurrentPoint, CurrentSeries);
    RedrawIfAuto();
    return true;
}

bool TAppState::OpenFile(const std::string& fileName) {
    // The file is read before anything else changes, so a failed or refused read leaves the
    // table, the approximations, the flag and the file name as they were.
    if (!table_.LoadFromFile(fileName))
        return false;
    TableReplaced();
    Modified = false;
    RedrawPlot();
    FileName = fileName;
    return true;
}

void TAppState::TableReplaced() {
    CurrentPoint = 1;
    CurrentSeries = 1;
    Approximations.clear();
    ApproximationsChanged();
    table_.SetXMode(gmManual);
    table_.SetXStart(table_.GetX(1));
    for (TSeriesDisplay& display : SeriesDisplay)
        display.Approximation = -1;
    SeriesDisplay.resize(static_cast<std::size_t>(table_.SeriesCount), TSeriesDisplay{});
}

namespace {

// The first bytes of a file, enough for the table file's magic.
std::string ReadFileStart(const std::string& fileName) {
    std::FILE* f = std::fopen(fileName.c_str(), "rb");
    if (!f)
        throw TFileError(fileName, std::strerror(errno));
    char start[8];
    const std::size_t n = std::fread(start, 1, sizeof start, f);
    std::fclose(f);
    return std::string(start, n);
}

} // namespace

void TAppState::ImportText(std::string_view text, const std::string& fileName) {
    // Parsed in full first: a text that does not parse leaves everything as it was.
    TQuorTable imported = ReadTextTable(text, fileName);
    static_cast<TQuorTable&>(table_) = std::move(imported);
    table_.AllChanged();
    TableReplaced();
    Modified = true;
    FileName.clear();
    RedrawPlot();
}

void TAppState::ImportTextFile(const std::string& fileName) {
    ImportText(ReadFileBytes(fileName), fileName);
}

void TAppState::ExportTextFile(const std::string& fileName) const {
    const char decimal = DecimalSeparator();
    const std::string text =
        WriteTextTable(table_, decimal, decimal == ',' ? ';' : ',', TTextNumbers::Shown);
    WriteFileSafely(fileName, text.data(), text.size());
}

bool TAppState::OpenAnyFile(const std::string& fileName) {
    // The magic alone tells a table file, which its loader then reads once; only text is
    // read here as a whole.
    if (LooksLikeTableFile(ReadFileStart(fileName)))
        return OpenFile(fileName);
    const std::string bytes = ReadFileBytes(fileName);
    if (bytes.find('\0') != std::string::npos)
        return false;
    ImportText(bytes, fileName);
    return true;
}

void TAppState::SaveFile(const std::string& fileName) {
    table_.SaveToFile(fileName);
    FileName = fileName;
    Modified = false;
}

void TAppState::ClearAll() {
    CurrentPoint = 1;
    CurrentSeries = 1;
    SeriesDisplay.resize(1);
    SeriesDisplay[0].Approximation = -1;
    Approximations.clear();
    ApproximationsChanged();
    {
        TTableUpdate batch(table_);
        for (int i = 1; i <= table_.PointCount; ++i)
            for (int j = 1; j <= table_.SeriesCount; ++j)
                table_.ClearCell(i, j);
        table_.SetPointCount(1);
        table_.SetSeriesCount(1);
        table_.ClearCell(1, 1);
        table_.SetPointCount(10);
    }
    Modified = false;
    RedrawPlot();
}

void TAppState::AdoptTable(const TQuorTable& table) {
    static_cast<TQuorTable&>(table_) = table;
    table_.AllChanged();
    CurrentPoint = 1;
    CurrentSeries = 1;
    Approximations.clear();
    ApproximationsChanged();
    ResetSeriesDisplay(SeriesDisplay, table_.SeriesCount);
    FileName.clear();
}

bool TAppState::ReadPresetsFile() {
    if (!ReadPresets(PlotSettings, PresetsFileName))
        return false;
    ApplyLabelFonts(PlotSettings, LabelFontX, LabelFontY);
    return true;
}

void TAppState::SavePresetsFile() const {
    SavePresets(PlotSettings, PresetsFileName);
}

void TAppState::FinishStartup() {
    const TPlotSettings& s = PlotSettings;
    table_.SetX(1, s.X1);
    table_.SetXStart(s.X1);
    table_.SetXFormula("x+ " + FormatNumber(s.StepX1));
    table_.SetXMode(gmRecurrence);
    RedrawPlot();
    Modified = false;
}

void TAppState::Closing() {
    PlotSettings.WriteX = false;
    PlotSettings.WriteY = false;
}

void TAppState::SetBusyCursor(bool busy) {
    if (listener_)
        listener_->Busy(busy);
}

void TAppState::ApproximationsChanged() {
    if (listener_)
        listener_->ApproximationsChanged();
}

} // namespace ornel
