#include "render/spool/page_objects.h"
