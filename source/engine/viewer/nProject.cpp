/*
 * Frees the owned factory on destruction or replacement; setting the same one again keeps it.
 */
#include "viewer/nProject.h"

#include "viewer/nIProjectFactory.h"

nProject::~nProject()
{
    delete m_factory;
}

void nProject::SetFactory(nIProjectFactory* factory)
{
    if (factory != m_factory)
        delete m_factory;
    m_factory = factory;
}
