// Polygon and vertex normals, polygon tangents and per-binding tangent frames.

#include "core/Log.h"
#include "resources/nGeometry.h"

namespace {

Bv::Log& Out()
{
	return *Bv::Log::GetCurrent();
}

nVector Unit(const nVector& v)
{
	nVector r(v.x, v.y, v.z, 1.0f);
	r.NormalizeInPlace();
	r.w = 1.0f;
	return r;
}

} // namespace

bool nGeometry::ComputePolygonNormal()
{
	if (!polygons.GetCount() || !vertices.GetCount())
		return false;
	if (polygonNormals.GetCount() == polygons.GetCount())
		return true;
	if (!polygonNormals.Resize(polygons.GetCount()))
	{
		Out() << "[!] nGeometry::ComputePolygonNormal() failed to allocate buffer.\n";
		return false;
	}
	const uint32_t vertexCount = vertices.GetCount();
	for (uint32_t i = 0; i < polygons.GetCount(); ++i)
	{
		const nPolygon& p = polygons[i];
		if (p.count < 3 || p.bindings[0] >= vertexCount || p.bindings[1] >= vertexCount || p.bindings[2] >= vertexCount)
		{
			polygonNormals[i] = nVector(0.0f, 0.0f, 0.0f, 1.0f);
			continue;
		}
		const nVector& p0 = vertices[p.bindings[0]];
		const nVector& p1 = vertices[p.bindings[1]];
		const nVector& p2 = vertices[p.bindings[2]];
		polygonNormals[i] = Unit(nVector::Cross(p1 - p0, p2 - p0));
	}
	return true;
}

bool nGeometry::ComputeVertexNormal(float threshold)
{
	if (!polygons.GetCount() || !vertices.GetCount() || !ComputePolygonNormal())
		return false;
	nArray<nVertexPolygonList> table;
	ComputeVertexPolygonTable(table);
	Out() << "Compute vertex normal for " << name << ".\n";
	const uint32_t total = GetTotalBindingCount();
	if (!total || table.GetCount() != vertices.GetCount())
	{
		Out() << "[!] The total binding count is wrong. Check that the importer did properly update this flag.\n";
		return false;
	}
	if (!vertexNormals.Resize(total))
	{
		Out() << "[!] Failed to allocate vertex normal buffer.\n";
		return false;
	}
	uint32_t b = 0;
	for (uint32_t i = 0; i < polygons.GetCount(); ++i)
	{
		const nPolygon& p = polygons[i];
		const nVector& ni = polygonNormals[i];
		for (uint32_t j = 0; j < p.count; ++j, ++b)
		{
			nVector sum(0.0f, 0.0f, 0.0f, 1.0f);
			const uint32_t v = p.bindings[j];
			if (v < table.GetCount())
			{
				const nArray<uint32_t>& list = table[v].polygons;
				for (uint32_t e = 0; e < list.GetCount(); ++e)
				{
					const nVector& np = polygonNormals[list[e]];
					if (threshold < nVector::Dot(np, ni))
						sum += np;
				}
			}
			vertexNormals[b] = Unit(sum);
		}
	}
	return true;
}

bool nGeometry::EnsureVertexNormal(float threshold)
{
	if (vertexNormals.GetCount() == GetTotalBindingCount() && vertexNormals.GetCount())
		return true;
	return ComputeVertexNormal(threshold);
}

bool nGeometry::ComputePolygonTangent()
{
	if (!polygons.GetCount() || !vertices.GetCount())
		return false;
	if (polygonTangentFrames.GetCount() == polygons.GetCount())
		return true;
	const uint32_t total = GetTotalBindingCount();
	if (!ComputePolygonNormal() || !total || uvs[0].GetCount() != total)
		return false;
	if (!polygonTangentFrames.Resize(polygons.GetCount()))
	{
		Out() << "[*] nGeometry::ComputePolygonTangent() failed to allocate buffer!\n";
		return false;
	}
	nArray<uint32_t> offsets;
	ComputePolygonBindingOffsets(offsets);
	if (offsets.GetCount() != polygons.GetCount())
		return false;
	const uint32_t vertexCount = vertices.GetCount();
	const nArray<tVector2<float>>& uv = uvs[0];
	for (uint32_t i = 0; i < polygons.GetCount(); ++i)
	{
		const nPolygon& p = polygons[i];
		nTangentFrame& frame = polygonTangentFrames[i];
		// Polygons too small for a frame keep a zero one, so anything that
		// sums frames around a vertex adds nothing for them.
		frame.tangent = nVector(0.0f, 0.0f, 0.0f, 1.0f);
		frame.bitangent = nVector(0.0f, 0.0f, 0.0f, 1.0f);
		if (p.count < 3 || p.bindings[0] >= vertexCount || p.bindings[1] >= vertexCount || p.bindings[2] >= vertexCount)
			continue;
		const uint32_t o = offsets[i];
		const nVector dP1 = vertices[p.bindings[0]] - vertices[p.bindings[1]];
		const nVector dP2 = vertices[p.bindings[2]] - vertices[p.bindings[1]];
		const float dU1 = uv[o].u - uv[o + 1].u, dU2 = uv[o + 2].u - uv[o + 1].u;
		const float dV1 = uv[o].v - uv[o + 1].v, dV2 = uv[o + 2].v - uv[o + 1].v;
		const nVector t = Unit(dP1 * dV2 - dP2 * dV1);
		const nVector b = Unit(dP1 * dU2 - dP2 * dU1);
		const nVector& n = polygonNormals[i];
		if (nVector::Dot(n, nVector::Cross(t.Negate(), b)) < 0.0f)
		{
			frame.tangent = t;
			frame.bitangent = Unit(b.Negate());
		}
		else
		{
			frame.tangent = Unit(t.Negate());
			frame.bitangent = b;
		}
	}
	return true;
}

bool nGeometry::ComputeVertexTangentFrame()
{
	if (!polygons.GetCount() || !vertices.GetCount())
		return false;
	const uint32_t total = GetTotalBindingCount();
	if (total && vertexTangentFrames.GetCount() == total)
		return true;
	if (vertexNormals.GetCount() != total && !ComputeVertexNormal(-1.0f))
		return false;
	if (!ComputePolygonTangent())
		return false;
	nArray<nVertexPolygonList> table;
	ComputeVertexPolygonTable(table);
	if (table.GetCount() != vertices.GetCount() || !vertexTangentFrames.Resize(total))
		return false;
	uint32_t b = 0;
	for (uint32_t i = 0; i < polygons.GetCount(); ++i)
	{
		const nPolygon& p = polygons[i];
		const nVector& ti = polygonTangentFrames[i].tangent;
		for (uint32_t j = 0; j < p.count; ++j, ++b)
		{
			const nVector& n = vertexNormals[b];
			nVector s(0.0f, 0.0f, 0.0f, 1.0f);
			const uint32_t v = p.bindings[j];
			if (v < table.GetCount())
			{
				const nArray<uint32_t>& list = table[v].polygons;
				for (uint32_t e = 0; e < list.GetCount(); ++e)
				{
					const nVector& tp = polygonTangentFrames[list[e]].tangent;
					if (nVector::Dot(ti, tp) < 0.0f)
						s -= tp;
					else
						s += tp;
				}
			}
			const nVector tangent = Unit(s - n * nVector::Dot(n, s));
			vertexTangentFrames[b].tangent = tangent;
			vertexTangentFrames[b].bitangent = Unit(nVector::Cross(n, tangent));
		}
	}
	return true;
}
