// The print service on Qt's print support: the system print dialog (CUPS
// underneath) and QPainter on the printer it returns. Pages are drawn on a
// thread of their own, so the editor stays usable while the job spools.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/ui/app.h"
#include "platform/ui/print.h"

class QPrinter;

namespace platform::ui::qt {

std::shared_ptr<PrintService> make_qt_print_service();
// Makes the Qt print service the application's (the PrintServiceSlot global).
void install_qt_print_service(App& app);

// Presets paper and orientation from the request: A4 or Legal when the page
// is within 1 mm of them, Letter otherwise; landscape when wider than tall.
void preset_printer(QPrinter& printer, const PrintRequest& request);

// Draws pages first..last (1-based, inclusive) on `printer`, which is set
// up already (by the dialog or, in tests, as a PDF file). The painter's
// coordinates are points from the paper's physical top-left corner.
PrintResult send_pages(QPrinter& printer, const PrintRequest& request, const PrintPagePainter& painter,
                       std::uint32_t first, std::uint32_t last);

}  // namespace platform::ui::qt
