/*
 * Gives each new worker the next id, counting up from zero.
 */
#include "script/CurlWorker.h"

int32_t CurlWorker::s_nextId = 0;

CurlWorker::CurlWorker() : m_id(s_nextId++) {}
