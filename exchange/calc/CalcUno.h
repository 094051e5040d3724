#pragma once
// UNO access for code that drives the office directly (the tests, the timing tool).

#include <com/sun/star/uno/XComponentContext.hpp>

#include <string>

namespace ornel {

// This process's component context, bootstrapped from the office's unorc on first use.
css::uno::Reference<css::uno::XComponentContext> CalcLocalContext();
// The office's component context through the pipe; throws NoConnectException when nothing
// accepts there.
css::uno::Reference<css::uno::XComponentContext> ResolveCalc(const std::string& pipe);

} // namespace ornel
