// The whole interface of the lurvo library:
//   shoreline_records.h  PolygonHeader, ShorePoint and their big-endian decoders
//   shoreline_reader.h   ShorelineReader: a shoreline file's records in file order
//   polygon_cursor.h     PolygonCursor: a file polygon by polygon, with east limits and its end
//   outcome.h            Outcome and ReadingEnd: how a reading or a conversion ended
//   unit_vector.h        UnitVector, to_unit_vector, first_east_limit, later_east_limit
//   coordinate_format.h  format_coordinate: the document's five-decimal number text
//   document_writer.h    ShorelineXmlWriter and ByteSink: the document to a file or a sink
//   conversion.h         convert_file, convert_to_sink: a whole file in one call
//   document_part.h      convert_part_to_sink, find_polygon_boundaries: a document in parts
//   version.h            LURVO_VERSION_*, library_version()
#pragma once

#include "lurvo/export.h"  // first: it stops a compiler that is not in C++20 mode

#include "lurvo/conversion.h"
#include "lurvo/coordinate_format.h"
#include "lurvo/document_part.h"
#include "lurvo/document_writer.h"
#include "lurvo/outcome.h"
#include "lurvo/polygon_cursor.h"
#include "lurvo/shoreline_reader.h"
#include "lurvo/shoreline_records.h"
#include "lurvo/unit_vector.h"
#include "lurvo/version.h"
