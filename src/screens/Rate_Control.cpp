#include "screens/Rate_Control.h"

#include "platform/app/open_url.h"
#include "platform/core/settings.h"

namespace bs {

void Rate_Control::reflect(TypeBuilder<Rate_Control>& t) { t.operation("btnRate", &Rate_Control::btnRate); }
BS_REFLECT(Rate_Control);

// The address is built from settings alone and handed to the opener as one argument; the opener
// refuses anything that is not a web or store address.
void Rate_Control::btnRate() { Application::openUrl(Settings::storeDetailsUrl() + Settings::applicationId()); }

}  // namespace bs
