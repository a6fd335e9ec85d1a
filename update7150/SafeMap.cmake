# SafeMap and its JSON reader and writer.
add_library(rq7150_safemap STATIC
  ${CMAKE_CURRENT_LIST_DIR}/DoubleText.cpp
  ${CMAKE_CURRENT_LIST_DIR}/JsonList.cpp
  ${CMAKE_CURRENT_LIST_DIR}/JsonMap.cpp
  ${CMAKE_CURRENT_LIST_DIR}/JsonNumber.cpp
  ${CMAKE_CURRENT_LIST_DIR}/JsonReader.cpp
  ${CMAKE_CURRENT_LIST_DIR}/JsonValue.cpp
  ${CMAKE_CURRENT_LIST_DIR}/JsonWriter.cpp
  ${CMAKE_CURRENT_LIST_DIR}/SafeMap.cpp
)
target_link_libraries(rq7150_safemap PUBLIC rq7150_common PRIVATE Boost::json)
