/*
 * Reads spreadsheet cell values as numbers and reaches a spreadsheet application.
 * ObtainApplication tries to attach to a running instance first, then to start one. It swallows
 * both automation exception kinds at each step, so a caller only sees nullptr. The connector is
 * chosen when the program is built.
 */
#include "exchange/Automation.h"

#include "formula/NumberText.h"

#ifdef ORNEL_UNO
#include "exchange/calc/CalcAutomation.h"
#endif

namespace ornel {

std::optional<double> ToDouble(const TAutoValue& value) {
    switch (value.kind) {
    case TAutoValue::Kind::Number:
    case TAutoValue::Kind::Date:
        return value.number;
    // A text cell goes through ParseNumber; whatever that rejects comes back as nullopt.
    case TAutoValue::Kind::Text:
        return ParseNumber(value.text);
    case TAutoValue::Kind::Empty:
    case TAutoValue::Kind::Error:
        break;
    }
    return std::nullopt;
}

std::shared_ptr<TAutoApplication> ObtainApplication(TAutoConnector& connector) {
    try {
        if (auto app = connector.GetActive())
            return app;
    } catch (const TAutomationError&) {
    } catch (const TAutomationDisconnected&) {
    }
    try {
        return connector.CreateNew();
    } catch (const TAutomationError&) {
    } catch (const TAutomationDisconnected&) {
    }
    return nullptr;
}

namespace {

// Used when no spreadsheet backend is built in: both ways of reaching an application give nullptr,
// so ObtainApplication ends with nullptr.
class TNoSpreadsheet : public TAutoConnector {
public:
    std::shared_ptr<TAutoApplication> GetActive() override { return nullptr; }
    std::shared_ptr<TAutoApplication> CreateNew() override { return nullptr; }
};

} // namespace

std::unique_ptr<TAutoConnector> MakeDefaultConnector() {
#ifdef ORNEL_UNO
    return MakeCalcConnector();
#else
    return std::make_unique<TNoSpreadsheet>();
#endif
}

} // namespace ornel
