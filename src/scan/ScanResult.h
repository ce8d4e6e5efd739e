#pragma once

// The record of one finished probe is a model type (the store keeps it too); the scheduler's
// users may still reach it through here.
#include "model/ScanResult.h"
