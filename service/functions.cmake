# The server functions under /functions/v1 and the local assistant behind chat.
# libcurl carries the requests to a language model provider, when one is set up.
find_package(CURL REQUIRED)
target_link_libraries(neugeut_service_core PRIVATE CURL::libcurl)

target_sources(neugeut_service_core PRIVATE
  src/functions/korean.cpp
  src/functions/rows.cpp
  src/functions/routes.cpp
  src/functions/gather.cpp
  # The chat stream, the seam a reply writer plugs into, and what a chat turn stores.
  src/functions/chat/chat.cpp
  src/functions/chat/conversations.cpp
  src/functions/chat/reply_store.cpp
  src/functions/chat/profile.cpp
  # The record language both writers share: intents, words, numbers, record payloads and queries.
  src/functions/chat/records/intents.cpp
  src/functions/chat/records/lexicon_data.cpp
  src/functions/chat/records/lexicon.cpp
  src/functions/chat/records/numbers.cpp
  src/functions/chat/records/periods.cpp
  src/functions/chat/records/summaries.cpp
  src/functions/chat/records/payloads.cpp
  src/functions/chat/records/queries.cpp
  # The local, rule-based writer: one reader per record kind, the wording, the answers.
  src/functions/chat/local/clause.cpp
  src/functions/chat/local/read_ledger.cpp
  src/functions/chat/local/read_trade.cpp
  src/functions/chat/local/read_workout.cpp
  src/functions/chat/local/read_webtoon.cpp
  src/functions/chat/local/read_meal.cpp
  src/functions/chat/local/read_memory.cpp
  src/functions/chat/local/read_question.cpp
  src/functions/chat/local/understanding.cpp
  src/functions/chat/local/wording.cpp
  src/functions/chat/local/answers.cpp
  src/functions/chat/local/record_finder.cpp
  src/functions/chat/local/resolver.cpp
  src/functions/chat/local/local_model.cpp
  # A language model behind a chat-completions provider, behind the same seam.
  src/functions/chat/provider/sse_reader.cpp
  src/functions/chat/provider/key_mask.cpp
  src/functions/chat/provider/completion_reader.cpp
  src/functions/chat/provider/reply_opening.cpp
  src/functions/chat/provider/tools.cpp
  src/functions/chat/provider/prompt.cpp
  src/functions/chat/provider/user_zone.cpp
  src/functions/chat/provider/http_streams.cpp
  src/functions/chat/provider/provider_model.cpp
  src/functions/game/game_champions.cpp
  src/functions/game/game_catalog.cpp
  src/functions/game/game_info.cpp
  src/functions/game/sample_source.cpp
  src/functions/game/sources/data_dragon.cpp
  # What the functions keep of the outside sources, and the keys of those that need one.
  src/functions/source_cache.cpp
  src/functions/source_keys.cpp
  src/functions/outside_json.cpp
  src/functions/market/instrument_catalog.cpp
  src/functions/market/market.cpp
  src/functions/market/market_store.cpp
  src/functions/market/news_rules.cpp
  src/functions/market/market_freshness.cpp
  src/functions/market/market_samples.cpp
  src/functions/market/market_fetch.cpp
  src/functions/market/market_answers.cpp
  src/functions/market/market_data.cpp
  src/functions/market/invest.cpp
  # The outside market sources behind one seam.
  src/functions/market/sources/http_get.cpp
  src/functions/market/sources/plausible.cpp
  src/functions/market/sources/upbit.cpp
  src/functions/market/sources/twelve_data.cpp
  src/functions/market/sources/ecb.cpp
  src/functions/market/sources/finnhub.cpp
)
# The sample game catalogue: a game patch is an edit of these files.
neugeut_embed_data(neugeut_service_core neugeut::service::functions::champions_json
                   src/functions/game/data/champions.json)
neugeut_embed_data(neugeut_service_core neugeut::service::functions::champion_details_json
                   src/functions/game/data/champion_details.json)
neugeut_embed_data(neugeut_service_core neugeut::service::functions::augments_json
                   src/functions/game/data/augments.json)
neugeut_embed_data(neugeut_service_core neugeut::service::functions::items_json src/functions/game/data/items.json)
neugeut_embed_data(neugeut_service_core neugeut::service::market::instrument_catalog_json
  src/functions/market/instrument_catalog.json)

# The lexicon's word lists, kept as data.
neugeut_embed_data(neugeut_service_core neugeut::service::functions::categories_json
                   src/functions/chat/records/data/categories.json)
neugeut_embed_data(neugeut_service_core neugeut::service::functions::foods_json
                   src/functions/chat/records/data/foods.json)
neugeut_embed_data(neugeut_service_core neugeut::service::functions::exercises_json
                   src/functions/chat/records/data/exercises.json)
neugeut_embed_data(neugeut_service_core neugeut::service::functions::unkept_shares_json
                   src/functions/chat/records/data/unkept_shares.json)

if(TARGET neugeut-service-tests)
  target_sources(neugeut-service-tests PRIVATE
    tests/unit/understanding_test.cpp
    tests/unit/lexicon_data_test.cpp
    tests/unit/functions_data_test.cpp
    tests/unit/chat_writer_test.cpp
    tests/unit/game_source_test.cpp
    tests/unit/game_data_test.cpp
    tests/unit/provider_test.cpp
    tests/unit/sources_test.cpp
    tests/unit/instrument_catalog_test.cpp
    tests/unit/chat_table_test.cpp
    tests/chat_table/chat_table.cpp
  )
  target_include_directories(neugeut-service-tests PRIVATE tests/chat_table)
  target_compile_definitions(neugeut-service-tests
    PRIVATE NEUGEUT_CHAT_TABLE="${CMAKE_CURRENT_SOURCE_DIR}/tests/chat_table/cases.json")
endif()

# The local writer over the everyday-message table: the share it handles and its reply time.
add_executable(neugeut-chat-table-bench bench/chat_table_bench.cpp tests/chat_table/chat_table.cpp)
target_include_directories(neugeut-chat-table-bench PRIVATE tests/chat_table)
target_compile_definitions(neugeut-chat-table-bench
  PRIVATE NEUGEUT_CHAT_TABLE="${CMAKE_CURRENT_SOURCE_DIR}/tests/chat_table/cases.json")
target_link_libraries(neugeut-chat-table-bench PRIVATE neugeut_service_core)
add_executable(neugeut-functions-bench bench/functions_bench.cpp)
target_link_libraries(neugeut-functions-bench PRIVATE Threads::Threads)
add_executable(neugeut-provider-bench bench/provider_bench.cpp)
target_link_libraries(neugeut-provider-bench PRIVATE Threads::Threads)
