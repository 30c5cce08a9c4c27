/*
 * Holds one shared pointer to the current source without owning it.
 */
#include "ui/look/SearchTermSource.h"

SearchTermSource* SearchTermSource::current = nullptr;

SearchTermSource::~SearchTermSource()
{
    // A source that has already been replaced must not unregister its successor.
    if (current == this)
        current = nullptr;
}

SearchTermSource* SearchTermSource::getCurrent() { return current; }

void SearchTermSource::setCurrent (SearchTermSource* source) { current = source; }
