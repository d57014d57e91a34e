#include "app/ContentViewController.h"
