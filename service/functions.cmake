# The server functions under /functions/v1 and the local assistant behind chat.
target_sources(neugeut_service_core PRIVATE
  src/functions/korean.cpp
  src/functions/numbers.cpp
  src/functions/lexicon.cpp
  src/functions/understanding.cpp
  src/functions/wording.cpp
  src/functions/records.cpp
  src/functions/answers.cpp
  src/functions/local_model.cpp
  src/functions/conversations.cpp
  src/functions/market.cpp
  src/functions/game_champions.cpp
  src/functions/game_catalog.cpp
  src/functions/routes.cpp
  src/functions/chat.cpp
  src/functions/game_info.cpp
  src/functions/invest.cpp
)

if(TARGET neugeut-service-tests)
  target_sources(neugeut-service-tests PRIVATE
    tests/unit/understanding_test.cpp
    tests/unit/functions_data_test.cpp
    tests/unit/chat_writer_test.cpp
  )
endif()

add_executable(neugeut-functions-bench bench/functions_bench.cpp)
target_link_libraries(neugeut-functions-bench PRIVATE Threads::Threads)
