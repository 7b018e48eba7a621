// The load definition of the load generator and its ".mtf" document.
#pragma once
