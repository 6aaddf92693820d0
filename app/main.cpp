// The program's entry point: the toolkit's own, with MyApp as the application.
#include "app/app.h"

wxIMPLEMENT_APP(MyApp);
