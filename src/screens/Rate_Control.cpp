#include "screens/Rate_Control.h"

#include "platform/app/open_url.h"
#include "platform/core/log.h"
#include "platform/core/settings.h"

namespace bs {

void Rate_Control::reflect(TypeBuilder<Rate_Control>& t) {
  t.field("rateButton", &Rate_Control::rateButton);
  t.operation("btnRate", &Rate_Control::btnRate);
}
BS_REFLECT(Rate_Control);

std::string Rate_Control::storePage() { return Settings::storeDetailsUrl() + Settings::applicationId(); }

void Rate_Control::start() {
  Object* button = rateButton.get();
  if (!button) return;
  const bool openable = Application::canOpenUrl(storePage());
  if (!openable) Log::debug("The rate button is hidden: nothing on this computer opens " + storePage());
  button->setActive(openable);
}

// The address is built from settings alone and handed to the opener as one argument; the opener
// refuses anything that is not a web or store address.
void Rate_Control::btnRate() { Application::openUrl(storePage()); }

}  // namespace bs
