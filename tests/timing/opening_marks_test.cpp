// SPDX-License-Identifier: GPL-3.0-or-later
#include "timing/opening_marks.h"

#include <algorithm>
#include <memory>
#include <random>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "document_lines.h"
#include "timing/calibration.h"

namespace timing {
namespace {

using Lines = std::vector<std::string>;
using Cues = std::vector<Lines>;

// The cues as a subtitle file, through the pass with the opening marks; each cue's lines as
// the pass wrote them.
Cues WithMarks(const Cues& cues) {
    // Builds a file with a number, a timing line, the text and a blank line for each cue, runs
    // Calibrate over it with the marks on, and then cuts the cue texts back out by position. The
    // cut leans on the pass giving back as many lines as it got.
    Lines document;
    for (std::size_t i = 0; i < cues.size(); ++i) {
        document.push_back(std::to_string(i + 1));
        // The seconds of the start have room for one digit, hence i % 10: an eleventh cue would
        // start at 00:00:00,000 again. The first cue starts at zero, the same time that Calibrate
        // gets below.
        document.push_back("00:00:0" + std::to_string(i % 10) + ",000 --> 00:00:09,000");
        document.insert(document.end(), cues[i].begin(), cues[i].end());
        document.push_back("");
    }
    const auto result = Calibrate(DocumentOf(document), {"00", "00", "00", "000"}, true);
    // A failed pass has no document, and reading it would be undefined. The cue returned in its
    // place matches no row of the tables, so the comparison fails and prints it.
    if (!result.document) {
        return {{"(failed)"}};
    }
    const Lines lines = LinesOf(*result.document);
    Cues written;
    std::size_t j = 0;
    for (const auto& cue : cues) {
        j += 2;
        // Cuts by the size of the cue that went in, not at the next blank line, since a cue may
        // hold a blank line itself or have no lines at all. If the pass added or dropped a line,
        // the ranges would shift and could run past the end.
        written.emplace_back(lines.begin() + static_cast<std::ptrdiff_t>(j),
                             lines.begin() + static_cast<std::ptrdiff_t>(j + cue.size()));
        j += cue.size() + 1;
    }
    return written;
}

// A row serves two tests: its cues must turn into restored, and restored, sent through the pass
// again, must come back as it is. So restored has to hold the marks of the whole row, those due in
// earlier cues included.
struct Case {
    const char* kind;
    // The outer list holds cues, the inner one the lines of a cue: {{"Oye,"}, {"me ayudas?"}} is
    // two cues with a number and a timing line between them, while {{"Qué?", "Ven!"}} is one cue
    // of two lines. Moving a brace changes what a row tests.
    Cues cues;
    Cues restored;
};

// Each cue as it comes without marks, and as a Spanish editor writes it.
const Case kCases[] = {
    // Every closing run counts, wherever it stands, and gets the marks that mirror it.
    {"two sentences", {{"Diez? En serio?"}}, {{"\u00BFDiez? \u00BFEn serio?"}}},
    {"mid-line",
     {{"Qu\u00E9? No, Elmont, nos vamos juntos."}},
     {{"\u00BFQu\u00E9? No, Elmont, nos vamos juntos."}}},
    {"before a closing tag", {{"<i>Crees en Dios?</i>"}}, {{"<i>\u00BFCrees en Dios?</i>"}}},
    {"before a closing quote",
     {{"\u00ABPor qu\u00E9?\u00BB"}},
     {{"\u00AB\u00BFPor qu\u00E9?\u00BB"}}},
    {"?!", {{"Qu\u00E9?!"}}, {{"\u00A1\u00BFQu\u00E9?!"}}},
    {"!?", {{"Qu\u00E9!?"}}, {{"\u00BF\u00A1Qu\u00E9!?"}}},
    {"!!", {{"Corre!!"}}, {{"\u00A1\u00A1Corre!!"}}},
    // The pass adds marks and nothing else, not the space that sets the run off.
    {"a run set off by a space", {{"Viva la Pepa !!!"}}, {{"\u00A1\u00A1\u00A1Viva la Pepa !!!"}}},
    {"three of a kind", {{"Qu\u00E9?\?\?"}}, {{"\u00BF\u00BF\u00BFQu\u00E9?\?\?"}}},
    {"?!?", {{"Qu\u00E9?!?"}}, {{"\u00BF\u00A1\u00BFQu\u00E9?!?"}}},
    {"a mixed run of more than five",
     {{"Qu\u00E9?!?!?!"}},
     {{"\u00A1\u00BF\u00A1\u00BF\u00A1Qu\u00E9?!?!?!"}}},
    {"a run alone", {{"?"}}, {{"\u00BF?"}}},
    {"text right after a run", {{"Qu\u00E9?C\u00F3mo?"}}, {{"\u00BFQu\u00E9?\u00BFC\u00F3mo?"}}},
    // The mark goes after a dialogue dash, tags and opening quotes.
    {"dash", {{"- Est\u00E1s asustada, Isabelle?"}}, {{"- \u00BFEst\u00E1s asustada, Isabelle?"}}},
    {"dash without a space", {{"-Sobre qu\u00E9?"}}, {{"-\u00BFSobre qu\u00E9?"}}},
    {"en dash", {{"\u2013 Ven!"}}, {{"\u2013 \u00A1Ven!"}}},
    {"em dash", {{"\u2014Ven!"}}, {{"\u2014\u00A1Ven!"}}},
    {"tag and dash", {{"<i>- O era una vaca?"}}, {{"<i>- \u00BFO era una vaca?"}}},
    {"font tag",
     {{"<font color=\"red\">Ven!</font>"}},
     {{"<font color=\"red\">\u00A1Ven!</font>"}}},
    {"position tag", {{"{\\an8}Ven!"}}, {{"{\\an8}\u00A1Ven!"}}},
    {"quotes", {{"\"Ven!\""}}, {{"\"\u00A1Ven!\""}}},
    {"typographic quotes", {{"\u201CVen!\u201D"}}, {{"\u201C\u00A1Ven!\u201D"}}},
    {"single quotes", {{"\u2018Ven!\u2019"}}, {{"\u2018\u00A1Ven!\u2019"}}},
    // The start of the sentence: after the end of an earlier one.
    {"after a full stop", {{"Crawe. Qu\u00E9 fue eso?"}}, {{"Crawe. \u00BFQu\u00E9 fue eso?"}}},
    {"after an ellipsis",
     {{"\u2026en un aeropuerto\u2026 tiene algo de bueno?"}},
     {{"\u2026en un aeropuerto\u2026 \u00BFtiene algo de bueno?"}}},
    {"after three dots", {{"Espera... ven!"}}, {{"Espera... \u00A1ven!"}}},
    {"after a colon", {{"Escucha: vienes?"}}, {{"Escucha: \u00BFvienes?"}}},
    {"after a semicolon", {{"Basta; vete!"}}, {{"Basta; \u00A1vete!"}}},
    {"after a closing tag", {{"<i>Hola.</i> Vienes?"}}, {{"<i>Hola.</i> \u00BFVienes?"}}},
    {"not after a number", {{"Son las 7.30 ya?"}}, {{"\u00BFSon las 7.30 ya?"}}},
    // Or after a comma that a question word or a tag question follows.
    {"question word", {{"Wicke, qu\u00E9 haces?"}}, {{"Wicke, \u00BFqu\u00E9 haces?"}}},
    {"exclamation word",
     {{"Dios m\u00EDo, qu\u00E9 bonito!"}},
     {{"Dios m\u00EDo, \u00A1qu\u00E9 bonito!"}}},
    {"preposition",
     {{"Dime, con qui\u00E9n hablabas?"}},
     {{"Dime, \u00BFcon qui\u00E9n hablabas?"}}},
    {"por qu\u00E9", {{"Bueno, por qu\u00E9 no?"}}, {{"Bueno, \u00BFpor qu\u00E9 no?"}}},
    {"nearest comma", {{"Oye, qu\u00E9 dices, hombre?"}}, {{"Oye, \u00BFqu\u00E9 dices, hombre?"}}},
    {"tag question",
     {{"Hay algo detr\u00E1s de m\u00ED, verdad?"}},
     {{"Hay algo detr\u00E1s de m\u00ED, \u00BFverdad?"}}},
    {"tag of two words",
     {{"Lo haremos juntos, de acuerdo?"}},
     {{"Lo haremos juntos, \u00BFde acuerdo?"}}},
    {"tag of three words",
     {{"el Terrible, no es as\u00ED?"}},
     {{"el Terrible, \u00BFno es as\u00ED?"}}},
    {"no tag when more follows", {{"S\u00ED, t\u00EDo?"}}, {{"\u00BFS\u00ED, t\u00EDo?"}}},
    {"que is no question word",
     {{"Vamos, que llegamos tarde!"}},
     {{"\u00A1Vamos, que llegamos tarde!"}}},
    // A sentence over the lines of a cue: the mark goes on the line where it starts.
    {"two lines",
     {{"C\u00F3mo sabes que los", "gigantes no existen?"}},
     {{"\u00BFC\u00F3mo sabes que los", "gigantes no existen?"}}},
    {"two lines, two sentences",
     {{"R\u00E1pido! Suban el", "barco!"}},
     {{"\u00A1R\u00E1pido! \u00A1Suban el", "barco!"}}},
    {"comma at a line end",
     {{"Hay algo detr\u00E1s de m\u00ED,", "verdad?"}},
     {{"Hay algo detr\u00E1s de m\u00ED,", "\u00BFverdad?"}}},
    {"blank line inside the cue",
     {{"Y si la gente", "", "se entera?"}},
     {{"\u00BFY si la gente", "", "se entera?"}}},
    {"dash lines", {{"- Qu\u00E9?", "- Nada!"}}, {{"- \u00BFQu\u00E9?", "- \u00A1Nada!"}}},
    {"a dash line begins a sentence",
     {{"Mira", "- Qu\u00E9 pasa?"}},
     {{"Mira", "- \u00BFQu\u00E9 pasa?"}}},
    {"each line its sentence", {{"Qu\u00E9?", "Ven!"}}, {{"\u00BFQu\u00E9?", "\u00A1Ven!"}}},
    {"only the matching mark counts",
     {{"\u00A1Corre,", "d\u00F3nde est\u00E1s?"}},
     {{"\u00A1Corre,", "\u00BFd\u00F3nde est\u00E1s?"}}},
    {"the other mark already stands", {{"\u00BFQu\u00E9!"}}, {{"\u00A1\u00BFQu\u00E9!"}}},
    // A sentence that began in an earlier cue gets no mark.
    {"ellipsis", {{"...es de una aventura?"}}, {{"...es de una aventura?"}}},
    {"dash and ellipsis", {{"- ...sigue!"}}, {{"- ...sigue!"}}},
    {"dash and ellipsis character", {{"\u2014 \u2026y luego?"}}, {{"\u2014 \u2026y luego?"}}},
    {"tag and ellipsis", {{"<i>...se fueron?</i>"}}, {{"<i>...se fueron?</i>"}}},
    {"lower case",
     {{"que los gigantes", "hac\u00EDan los truenos?"}},
     {{"que los gigantes", "hac\u00EDan los truenos?"}}},
    {"lower-case accent", {{"\u00E1nimo, sigue!"}}, {{"\u00E1nimo, sigue!"}}},
    {"ellipsis, then a new sentence",
     {{"...y se fue. Lo viste?"}},
     {{"...y se fue. \u00BFLo viste?"}}},
    {"ellipsis on a dash line",
     {{"- Yo...", "- ...no sabes nada!"}},
     {{"- Yo...", "- ...no sabes nada!"}}},
    // Text that has its marks gains none.
    {"correct", {{"\u00BFD\u00F3nde encontraste eso?"}}, {{"\u00BFD\u00F3nde encontraste eso?"}}},
    {"correct after a dash", {{"- \u00A1Ven!"}}, {{"- \u00A1Ven!"}}},
    {"correct mid-line", {{"Oye, \u00A1ven!"}}, {{"Oye, \u00A1ven!"}}},
    {"correct tag question", {{"Es ella, \u00BFverdad?"}}, {{"Es ella, \u00BFverdad?"}}},
    {"opened before a question word",
     {{"\u00BFY t\u00FA, qu\u00E9 haces?"}},
     {{"\u00BFY t\u00FA, qu\u00E9 haces?"}}},
    {"opened on the line before",
     {{"\u00BFC\u00F3mo sabes que los", "gigantes no existen?"}},
     {{"\u00BFC\u00F3mo sabes que los", "gigantes no existen?"}}},
    {"both marks", {{"\u00A1\u00BFQu\u00E9?!"}}, {{"\u00A1\u00BFQu\u00E9?!"}}},
    {"no closing run", {{"Hola.", "Adi\u00F3s"}}, {{"Hola.", "Adi\u00F3s"}}},
    {"empty cue", {{}}, {{}}},
};

// Sentences that run across cues, abbreviations, words before the question proper, capitals,
// colons and semicolons.
const Case kSentenceCases[] = {
    {"title", {{"Le duele, Sr. G\u00F3mez?"}}, {{"\u00BFLe duele, Sr. G\u00F3mez?"}}},
    {"title of a woman", {{"Corra, Dra. Ruiz!"}}, {{"\u00A1Corra, Dra. Ruiz!"}}},
    {"initials", {{"Conoce a J. R. Mart\u00EDn?"}}, {{"\u00BFConoce a J. R. Mart\u00EDn?"}}},
    {"pair",
     {{"Vive en EE. UU. desde cu\u00E1ndo?"}},
     {{"\u00BFVive en EE. UU. desde cu\u00E1ndo?"}}},
    {"etc. before a capital",
     {{"Pan, leche, etc. Qu\u00E9 m\u00E1s?"}},
     {{"Pan, leche, etc. \u00BFQu\u00E9 m\u00E1s?"}}},
    {"a. m.",
     {{"Llegas a las 8 a. m. o m\u00E1s tarde?"}},
     {{"\u00BFLlegas a las 8 a. m. o m\u00E1s tarde?"}}},
    {"open in one cue, closed in the next",
     {{"C\u00F3mo es que nunca me"}, {"dijiste nada?"}},
     {{"\u00BFC\u00F3mo es que nunca me"}, {"dijiste nada?"}}},
    {"and in the third",
     {{"Por qu\u00E9 nadie"}, {"en esta casa"}, {"me escucha nunca?"}},
     {{"\u00BFPor qu\u00E9 nadie"}, {"en esta casa"}, {"me escucha nunca?"}}},
    {"two lines, then a cue",
     {{"- Vienes?", "- Dime, d\u00F3nde"}, {"nos vemos luego?"}},
     {{"- \u00BFVienes?", "- Dime, \u00BFd\u00F3nde"}, {"nos vemos luego?"}}},
    {"tag question across cues",
     {{"Vamos, Pedro,"}, {"no te acuerdas?"}},
     {{"Vamos, Pedro,"}, {"\u00BFno te acuerdas?"}}},
    {"ellipsis into ellipsis",
     {{"Quer\u00EDa preguntarte..."}, {"...si vienes ma\u00F1ana?"}},
     {{"\u00BFQuer\u00EDa preguntarte..."}, {"...si vienes ma\u00F1ana?"}}},
    {"a dash line after an unfinished cue",
     {{"Y entonces"}, {"- Qu\u00E9 pas\u00F3?"}},
     {{"Y entonces"}, {"- \u00BFQu\u00E9 pas\u00F3?"}}},
    {"a capital after a finished cue",
     {{"Me voy."}, {"Vienes?"}},
     {{"Me voy."}, {"\u00BFVienes?"}}},
    {"a capital after a cue with no end",
     {{"Esto es todo"}, {"Vienes?"}},
     {{"Esto es todo"}, {"\u00BFVienes?"}}},
    {"the mark stands in the earlier cue",
     {{"\u00BFC\u00F3mo es que nunca me"}, {"dijiste nada?"}},
     {{"\u00BFC\u00F3mo es que nunca me"}, {"dijiste nada?"}}},
    {"interjection", {{"Oye, me ayudas?"}}, {{"Oye, \u00BFme ayudas?"}}},
    {"connector", {{"Entonces, vienes o no?"}}, {{"Entonces, \u00BFvienes o no?"}}},
    {"connector of two words", {{"Por cierto, has comido?"}}, {{"Por cierto, \u00BFhas comido?"}}},
    {"name", {{"Carlos, est\u00E1s ah\u00ED?"}}, {{"Carlos, \u00BFest\u00E1s ah\u00ED?"}}},
    {"common vocative", {{"Mam\u00E1, me ayudas?"}}, {{"Mam\u00E1, \u00BFme ayudas?"}}},
    // Exclamations keep the words before them, as the professional film does.
    {"exclamation after a vocative", {{"Mam\u00E1, mira!"}}, {{"\u00A1Mam\u00E1, mira!"}}},
    {"vocative of two words", {{"Don Pedro, viene usted?"}}, {{"Don Pedro, \u00BFviene usted?"}}},
    {"interjection, then a question word",
     {{"Bueno, y ahora qu\u00E9?"}},
     {{"Bueno, \u00BFy ahora qu\u00E9?"}}},
    {"interjection at the end of a cue",
     {{"Oye,"}, {"me ayudas?"}},
     {{"Oye,"}, {"\u00BFme ayudas?"}}},
    {"a leading phrase that a preposition opens",
     {{"A la vuelta del trabajo, pasas por casa?"}},
     {{"A la vuelta del trabajo, \u00BFpasas por casa?"}}},
    {"a leading phrase across cues",
     {{"Al final del d\u00EDa,"}, {"nos vamos?"}},
     {{"Al final del d\u00EDa,"}, {"\u00BFnos vamos?"}}},
    {"an exclamation keeps its leading phrase",
     {{"A las murallas, ahora!"}},
     {{"\u00A1A las murallas, ahora!"}}},
    {"a preposition and a question word open the question",
     {{"Por qu\u00E9, princesa?"}},
     {{"\u00BFPor qu\u00E9, princesa?"}}},
    {"two phrases that a preposition opens, one or the other",
     {{"Con az\u00FAcar, o sin ella?", "- En el tren, u otra vez a pie?"}},
     {{"\u00BFCon az\u00FAcar, o sin ella?", "- \u00BFEn el tren, u otra vez a pie?"}}},
    {"a choice after a phrase that a preposition opens",
     {{"De fresa, chocolate o vainilla?", "- En tren, en coche, u otra vez a pie?"}},
     {{"\u00BFDe fresa, chocolate o vainilla?", "- \u00BFEn tren, en coche, u otra vez a pie?"}}},
    {"two phrases that a preposition opens, across cues",
     {{"Por la ma\u00F1ana,"}, {"o por la tarde?"}},
     {{"\u00BFPor la ma\u00F1ana,"}, {"o por la tarde?"}}},
    {"a longer clause keeps the mark at the start",
     {{"Lo que te dijo ayer, era verdad?"}},
     {{"\u00BFLo que te dijo ayer, era verdad?"}}},
    {"a colon in a sentence that a question word opens",
     {{"Qui\u00E9n llegar\u00E1 antes: el que corre o el que espera?"}},
     {{"\u00BFQui\u00E9n llegar\u00E1 antes: el que corre o el que espera?"}}},
    {"an interjection before the exclamative word",
     {{"Fruta ajena, oh qu\u00E9 buena!"}},
     {{"Fruta ajena, \u00A1oh qu\u00E9 buena!"}}},
    {"a spaced dash inside a line",
     {{"C\u00F3mo te llamas? - Ana - Qu\u00E9 casualidad!"}},
     {{"\u00BFC\u00F3mo te llamas? - Ana - \u00A1Qu\u00E9 casualidad!"}}},
    {"a hyphen inside a word", {{"Din-don!"}}, {{"\u00A1Din-don!"}}},
    {"a question within brackets",
     {{"Se fue. (De d\u00F3nde vino?)."}},
     {{"Se fue. (\u00BFDe d\u00F3nde vino?)."}}},
    {"brackets closed before the question",
     {{"(C)ancelar o (R)epetir?"}},
     {{"\u00BF(C)ancelar o (R)epetir?"}}},
    // A clause that a subordinator opens stands before the main one, outside its marks.
    {"a subordinate clause before the question",
     {{"Cuando llegues a casa, me llamas?"}},
     {{"Cuando llegues a casa, \u00BFme llamas?"}}},
    {"a subordinate clause before the exclamation",
     {{"Si el trabajo es salud, viva la enfermedad!"}},
     {{"Si el trabajo es salud, \u00A1viva la enfermedad!"}}},
    {"a vocative alone after a subordinate clause",
     {{"Cuando quieras, Juan!"}},
     {{"\u00A1Cuando quieras, Juan!"}}},
    {"a temporal clause before the exclamation",
     {{"El d\u00EDa que vuelvas, haremos una fiesta!"}},
     {{"El d\u00EDa que vuelvas, \u00A1haremos una fiesta!"}}},
    {"a temporal clause before the question",
     {{"Antes de que te vayas, me das un beso?"}},
     {{"Antes de que te vayas, \u00BFme das un beso?"}}},
    {"a relative clause before the exclamation",
     {{"Quien lo sepa, que hable!"}},
     {{"Quien lo sepa, \u00A1que hable!"}}},
    {"a relative clause before the question",
     {{"El que lo encuentre, se lo queda?"}},
     {{"El que lo encuentre, \u00BFse lo queda?"}}},
    {"a relative clause that goes on after pero",
     {{"Quien alaba mucho, pero nada da, miente!"}},
     {{"\u00A1Quien alaba mucho, pero nada da, miente!"}}},
    {"a subordinate clause that runs across cues",
     {{"Aunque no lo creas,"}, {"me vas a ayudar?"}},
     {{"Aunque no lo creas,"}, {"\u00BFme vas a ayudar?"}}},
    // A tag question after a comma is asked alone.
    {"tag question bien", {{"Yo voy, bien?"}}, {{"Yo voy, \u00BFbien?"}}},
    {"tag question o no", {{"Lo sabes, o no?"}}, {{"Lo sabes, \u00BFo no?"}}},
    {"tag question te parece",
     {{"Lo dejamos para ma\u00F1ana, te parece?"}},
     {{"Lo dejamos para ma\u00F1ana, \u00BFte parece?"}}},
    // "pero" inside a sentence stays outside the marks of what it brings in.
    {"pero after a comma",
     {{"Te ayud\u00E9, pero por qu\u00E9 nadie me ayuda?"}},
     {{"Te ayud\u00E9, pero \u00BFpor qu\u00E9 nadie me ayuda?"}}},
    {"pero opening a line that goes on",
     {{"Que se quede", "pero que se vaya!"}},
     {{"Que se quede", "pero \u00A1que se vaya!"}}},
    {"pero opening a cue in lower case", {{"pero un coche?"}}, {{"pero \u00BFun coche?"}}},
    {"pero after an ellipsis", {{"...pero un coche?"}}, {{"...pero \u00BFun coche?"}}},
    {"pero and a pause",
     {{"Es bueno, pero..d\u00F3nde est\u00E1?"}},
     {{"Es bueno, pero..\u00BFd\u00F3nde est\u00E1?"}}},
    {"pero after a semicolon",
     {{"Me quer\u00E9is; pero qu\u00E9 ocurrir\u00EDa?"}},
     {{"Me quer\u00E9is; pero \u00BFqu\u00E9 ocurrir\u00EDa?"}}},
    {"Pero before an exclamative word",
     {{"Pero", "qu\u00E9 importa!"}},
     {{"Pero", "\u00A1qu\u00E9 importa!"}}},
    {"a question that merely holds pero",
     {{"Quieres caf\u00E9 pero sin az\u00FAcar?"}},
     {{"\u00BFQuieres caf\u00E9 pero sin az\u00FAcar?"}}},
    {"Pero that opens a question", {{"Pero qu\u00E9 haces?"}}, {{"\u00BFPero qu\u00E9 haces?"}}},
    {"an exclamation over a comma and pero",
     {{"Todo se rompe, pero nadie cae!"}},
     {{"\u00A1Todo se rompe, pero nadie cae!"}}},
    // A question that a quote holds gets its marks inside the quote.
    {"a question inside quotes",
     {{"Dijo \"A qui\u00E9n buscas?\""}},
     {{"Dijo \"\u00BFA qui\u00E9n buscas?\""}}},
    {"an exclamation inside angle quotes",
     {{"Grit\u00F3 \u00ABFuera de aqu\u00ED!\u00BB"}},
     {{"Grit\u00F3 \u00AB\u00A1Fuera de aqu\u00ED!\u00BB"}}},
    {"a quote that is no question",
     {{"Has le\u00EDdo \"Rayuela\"?"}},
     {{"\u00BFHas le\u00EDdo \"Rayuela\"?"}}},
    // A conjunction and a question word after a comma open the clause, in the next cue too.
    {"a conjunction and a question word in the next cue",
     {{"Trabajo todo el a\u00F1o,"}, {"y qu\u00E9 gano yo?"}},
     {{"Trabajo todo el a\u00F1o,"}, {"\u00BFy qu\u00E9 gano yo?"}}},
    {"a conjunction and a question word",
     {{"Lo haces hoy, o cu\u00E1ndo piensas hacerlo?"}},
     {{"Lo haces hoy, \u00BFo cu\u00E1ndo piensas hacerlo?"}}},
    {"a conjunction alone after a comma",
     {{"Trabajo mucho, y gano poco?"}},
     {{"\u00BFTrabajo mucho, y gano poco?"}}},
    // The mark goes before a word, not before symbols.
    {"symbols before the sentence",
     {{"\u266A La, la, la! \u266A"}},
     {{"\u266A \u00A1La, la, la! \u266A"}}},
    {"que after the comma",
     {{"Vamos, que llegamos tarde!"}},
     {{"\u00A1Vamos, que llegamos tarde!"}}},
    {"capitals", {{"Oye, QU\u00C9 haces?"}}, {{"Oye, \u00BFQU\u00C9 haces?"}}},
    {"capitals after a preposition",
     {{"Dime, CON QUI\u00C9N hablabas?"}},
     {{"Dime, \u00BFCON QUI\u00C9N hablabas?"}}},
    {"accented capital tag", {{"ES ELLA, VERDAD?"}}, {{"ES ELLA, \u00BFVERDAD?"}}},
    {"colon inside an open sentence",
     {{"\u00BFQui\u00E9n llegar\u00E1 antes: el que corre o el que espera?"}},
     {{"\u00BFQui\u00E9n llegar\u00E1 antes: el que corre o el que espera?"}}},
    {"a semicolon in a sentence that a question word opens",
     {{"Qu\u00E9 loco eres; no conoces a nadie!"}},
     {{"\u00A1Qu\u00E9 loco eres; no conoces a nadie!"}}},
    {"semicolon inside an open sentence",
     {{"\u00A1Qu\u00E9 loco eres; no conoces a nadie!"}},
     {{"\u00A1Qu\u00E9 loco eres; no conoces a nadie!"}}},
    {"date not known",
     {{"Ana Ruiz (1906-?\?\?\?) escribi\u00F3."}},
     {{"Ana Ruiz (1906-?\?\?\?) escribi\u00F3."}}},
    {"year in doubt", {{"Naci\u00F3 en Lima (1952?)."}}, {{"Naci\u00F3 en Lima (1952?)."}}},
};

TEST(OpeningMarks, PutsEachMarkWhereSpanishTypographyWantsIt) {
    // The two tables are arrays of different lengths and so of different types; as spans they fit
    // one list and one loop. A span copies no rows.
    for (const auto cases :
         {std::span<const Case>(kCases), std::span<const Case>(kSentenceCases)}) {
        for (const auto& c : cases) {
            // In the row "two lines, then a cue" the "?" after "Vienes" is answered on its own
            // line. The one after "luego", in the second cue, closes a sentence whose question
            // word stands after a comma in the first cue, so its mark goes back there, before
            // "dónde" and not before "Dime".
            EXPECT_EQ(WithMarks(c.cues), c.restored) << c.kind;
        }
    }
}

TEST(OpeningMarks, FindNothingMoreInTheirOwnResult) {
    for (const auto cases :
         {std::span<const Case>(kCases), std::span<const Case>(kSentenceCases)}) {
        for (const auto& c : cases) {
            // The right side of the row is now both the input and the expected value. "¿Diez? ¿En
            // serio?" has to come back unchanged; a finder that didn't see the marks already
            // standing would add another one each time a file went through.
            EXPECT_EQ(WithMarks(c.restored), c.restored) << c.kind;
        }
    }
}

TEST(OpeningMarkFinder, ReportsLineOffsetAndMarksInTextOrderIntoTheGivenContainer) {
    OpeningMarkFinder finder;
    // The vector starts with an entry that can't come from these lines, so the comparison below
    // also shows that findIn replaces what the container held and doesn't append to it.
    std::vector<OpeningMark> marks = {{9, 9, "x"}};
    // Offsets are bytes, not characters: "í" takes two, so in "Sí. Rápido!" the "R" stands at 5.
    // In the third line the dash and the space take two bytes. The run "?!" gives "¡¿", its marks
    // mirrored.
    finder.findIn(0, std::vector<std::string_view>{"S\u00ED. R\u00E1pido!", "", "- Qu\u00E9?!"},
                  marks);
    const std::vector<OpeningMark> expected = {{0, 5, "\u00A1"}, {2, 2, "\u00A1\u00BF"}};
    EXPECT_EQ(marks, expected);
    // With the sentences all ended, nothing is open and the answer is the line after the last one
    // read: 0 + 3 lines.
    EXPECT_EQ(finder.firstOpenLine(), 3u);

    // A sentence left open: its start stays open to later cues, which mark it there.
    finder.findIn(3, std::vector<std::string_view>{"Y d\u00F3nde", "est\u00E1s"}, marks);
    // No closing run has come yet, so there is nothing to mark, and the two marks of the first
    // call are gone.
    EXPECT_TRUE(marks.empty());
    // The answer stays at 3 and doesn't go on to 5, because the sentence that starts there may
    // still get its mark. A caller that writes lines as it goes must hold back this line and those
    // after it.
    EXPECT_EQ(finder.firstOpenLine(), 3u);
    finder.findIn(5, std::vector<std::string_view>{"ahora?", "", "4"}, marks);
    EXPECT_EQ(marks, (std::vector<OpeningMark>{{3, 0, "\u00BF"}}));
    // Again 5 + 3 lines: the bare number after the blank line opens no sentence, or the answer
    // would be 7.
    EXPECT_EQ(finder.firstOpenLine(), 8u);

    finder.findIn(8, std::vector<std::string_view>{"Nada."}, marks);
    EXPECT_TRUE(marks.empty());
}

// A cue with no word after one that ends in a comma: nothing is read past its lines, and the
// sentence still goes on into the next cue.
TEST(OpeningMarkFinder, ACueOfTagsAloneAfterACommaIsReadWithinItsLines) {
    OpeningMarkFinder finder;
    std::vector<OpeningMark> marks;
    // The comma at the end matters to the cues that follow: what comes after it may be a tag
    // question, which gets the mark alone.
    finder.findIn(0, std::vector<std::string_view>{"Vuelvo enseguida,"}, marks);
    const std::vector<std::string_view> tags = {"<i>"};
    // The span covers the vector's one element, so a look at a following line, say for the first
    // word after the comma, would read beyond it, where a sanitizer build can catch it.
    finder.findIn(1, std::span(tags.data(), 1), marks);
    EXPECT_TRUE(marks.empty());
    finder.findIn(2, std::vector<std::string_view>{"vale?"}, marks);
    EXPECT_EQ(marks, (std::vector<OpeningMark>{{2, 0, "\u00BF"}}));
}

// The short way through cues whose lines each end a sentence gives the marks of the whole
// scan, on cues made to take it often: a line is an opening, words and an end.
TEST(OpeningMarkFinder, TheShortWayFindsWhatTheWholeScanFinds) {
    std::mt19937 random(20261226);
    // What can stand before the first word: dashes, tags, quotes, symbols, marks and an ellipsis.
    // The empty string is in twice, which doubles the chance of a line that starts with its first
    // word.
    const std::vector<std::string> openings = {
        "",    "",        "- ",      "-",       "<i>",   "\"",     "\u00AB", "\u266A ",
        " - ", "/=*=\\ ", "{\\an8}", "\u2014 ", "<i>- ", "\u00BF", "\u00A1", "...",
    };
    // The order matters: the loop below draws from the first eight alone for half the lines. These
    // are words without marks or symbols, "Sr." being the one with a full stop that ends no
    // sentence. A new entry goes after them unless it is as plain.
    const std::vector<std::string> words = {
        "Ven",       "qu\u00E9",   "pero",      "Pero",     "y",      "a",   "\u00E1nimo", "Sr.",
        "\u00BF",    "\u00A1",     ",",         "J.",       "(a)",    "1",   "$",          "vale",
        "\u2026",    "...",        "!",         "?",        "\u2014", "-",   "\"Ven\"",    ":",
        ";",         "etc.",       "\u00E9l",   "EE.",      ".",      "<i>", "</i>",       "\u00BB",
        "N\u00DAM.", "p\u00C1gs.", "M\u00C1S.", "\u00D7s.",
    };
    // Closing runs come bare and with a tag, a quote or a bracket after them, since the end of a
    // line must be told in each of these forms. The empty string leaves the line without an end.
    const std::vector<std::string> ends = {".",      "?", "!",  "?!",  "!</i>", "?\"",
                                           "\u00BB", "",  "?)", "!!!", "...",   "?\u00BB"};
    std::vector<OpeningMark> quick;
    std::vector<OpeningMark> whole;
    for (int round = 0; round < 20'000; ++round) {
        // A fresh pair for each round, so a failure depends on that round's cues and no others.
        // Within the round both finders keep their open sentence from cue to cue, which is the
        // state that the two ways must agree on.
        OpeningMarkFinder shortWay;
        // With false the finder scans each cue in full and serves as the measure for the other.
        OpeningMarkFinder scan(false);
        // The document line at which the next cue begins; the finders report marks and the open
        // line in lines counted this way.
        std::size_t first = 0;
        for (auto cues = random() % 5; cues > 0; --cues) {
            Lines cue(1 + random() % 3);
            for (auto& line : cue) {
                line = openings[random() % openings.size()];
                // Half the lines of plain words alone.
                const auto choice = random() % 2 == 0 ? 8 : words.size();
                for (auto n = random() % 5; n > 0; --n) {
                    line += words[random() % choice];
                    // One word in four gets no space after it and runs into the next piece or the
                    // end: "Ven" and "?" then give "Ven?", otherwise "Ven ?".
                    line += random() % 4 == 0 ? "" : " ";
                }
                line += ends[random() % ends.size()];
            }
            cue.push_back("");
            // The views point into cue, so its lines must stay as they are until both finders have
            // read them.
            const std::vector<std::string_view> views(cue.begin(), cue.end());
            shortWay.findIn(first, views, quick);
            scan.findIn(first, views, whole);
            // ASSERT_EQ leaves the test at the first difference: once the two disagree, their
            // states may differ as well, and later cues would tell nothing new.
            ASSERT_EQ(quick, whole) << testing::PrintToString(cue);
            // Marks can agree while the open sentences differ, and that would show up later, in a
            // cue that isn't to blame. So the state is compared after every cue too.
            ASSERT_EQ(shortWay.firstOpenLine(), scan.firstOpenLine())
                << testing::PrintToString(cue);
            first += cue.size();
        }
    }
}

// A cue that leaves its sentence open with no "?" or "!" is read only once a later cue needs
// it: the marks that later cues put on it, and the lines they may still mark, are those of the
// whole scan, which reads every cue as it comes. The text of a cue is gone once it is read.
TEST(OpeningMarkFinder, ACueReadLaterGivesWhatItGaveWhenItCame) {
    std::mt19937 random(20261226);
    // None of the words holds "?" or "!", so a closing run can come from the end of a line alone.
    // "Oye,", "Sr.", "pero", "Si" and the marks that already stand are there because they bear on
    // where a later mark goes in a cue that was put aside.
    const std::vector<std::string> words = {
        "Ven",      "qu\u00E9", "pero", "y", "Si", "Oye,", "Sr.",    "\u00BFD\u00F3nde",
        "\u00A1Ay", "<i>",      "</i>", "-", ",",  "...",  "\u2026", "cuando",
        "no",       "vale",
    };
    // These ends keep the cue free of closing runs, which is the condition for putting off its
    // reading.
    const std::vector<std::string> openEnds = {"...", ",", "", " y", "\u2026", "...</i>"};
    const std::vector<std::string> ends = {".", "?", "!", "?!", "!</i>", "...", ",", ""};
    std::vector<OpeningMark> quick;
    std::vector<OpeningMark> whole;
    for (int round = 0; round < 20'000; ++round) {
        OpeningMarkFinder shortWay;
        OpeningMarkFinder scan(false);
        std::size_t first = 0;
        // One to eight cues, so that several can wait in a row before a closing run asks for them.
        for (auto cues = 1 + random() % 8; cues > 0; --cues) {
            // The lines live in this allocation for one turn of the loop. They are filled with
            // question marks at its end and then freed, so a finder that held on to a view, and
            // not to a copy of the text, would find closing runs that the scan didn't see, or be
            // caught by a sanitizer build.
            auto cue = std::make_unique<Lines>(1 + random() % 2);
            // Most cues hold no closing run and leave their sentence open.
            const bool open = random() % 3 != 0;
            for (auto& line : *cue) {
                for (auto n = random() % 4; n > 0; --n) {
                    line += words[random() % words.size()];
                    line += " ";
                }
                line += open ? openEnds[random() % openEnds.size()] : ends[random() % ends.size()];
            }
            cue->push_back("");
            // The round's number plays the number of the next cue, which can reach the finder
            // together with the cue before it; here it follows a sentence that may still be open.
            cue->push_back(std::to_string(round));
            const std::vector<std::string_view> views(cue->begin(), cue->end());
            shortWay.findIn(first, views, quick);
            scan.findIn(first, views, whole);
            // Marks on lines of earlier cues come out here too, so a cue that is read late and
            // wrongly shows at the first closing run that needs it.
            ASSERT_EQ(quick, whole) << testing::PrintToString(*cue);
            // Asked only now and then where it is open, and no later than it is.
            EXPECT_LE(shortWay.firstKeptLine(), scan.firstOpenLine())
                << testing::PrintToString(*cue);
            // Asking firstOpenLine may itself make the finder read the cues it put off. Asked
            // after every cue, it could leave none waiting and the late reading untested; one time
            // in four allows long waits and still checks the answer.
            if (random() % 4 == 0) {
                ASSERT_EQ(shortWay.firstOpenLine(), scan.firstOpenLine())
                    << testing::PrintToString(*cue);
            }
            first += cue->size();
            // Its bytes are overwritten before the next cue is read.
            std::ranges::fill(*cue, std::string(8, '?'));
        }
    }
}

// Whatever the bytes, the finder stays inside the lines, reports marks in text order, and the
// pass finds nothing more in its own result. The sanitizer build runs this too.
TEST(OpeningMarkFinder, AnyInputIsSafe) {
    std::mt19937 random(20261222);
    // Whole words, marks and tags are mixed with halves: tags that don't close, a bracket with two
    // digits, and bytes that are no UTF-8 alone. Joined, they can form characters by accident:
    // 0xC2 before the run of 0xA1 gives a "¡" with stray bytes behind it, and 0xE2 0x80 before
    // that run gives another character.
    const std::vector<std::string> pieces = {"a",
                                             "Q",
                                             "qu\u00E9",
                                             "de",
                                             "verdad",
                                             " ",
                                             " ",
                                             "Sr.",
                                             ",",
                                             ".",
                                             "?",
                                             "!",
                                             ":",
                                             ";",
                                             "-",
                                             "oye",
                                             "<i>",
                                             "</i>",
                                             "<",
                                             ">",
                                             "{",
                                             "}",
                                             "{\\an8}",
                                             "(19",
                                             "\"",
                                             "'",
                                             "...",
                                             "\u2026",
                                             "\u2014",
                                             "\u00AB",
                                             "\u00BB",
                                             ")",
                                             "\u00A1",
                                             "\u00BF",
                                             "\u00E1",
                                             "\xC2",
                                             "\xE2\x80",
                                             "\xFF",
                                             "\t",
                                             "\u00C9",
                                             "\xA1\xA1\xA1\xA1\xA1\xA1"};
    std::vector<OpeningMark> marks;
    for (int round = 0; round < 2'000; ++round) {
        OpeningMarkFinder finder;
        Cues cues(random() % 4);
        std::size_t first = 0;
        for (auto& cue : cues) {
            cue.resize(random() % 4);
            for (auto& line : cue) {
                for (auto n = random() % 12; n > 0; --n) {
                    // No piece holds a line end, so a line stays one line in the file that
                    // WithMarks builds, and its cutting by line counts still fits.
                    line += pieces[random() % pieces.size()];
                }
            }
            // The cue goes in without a closing blank line, unlike in the two tests before, so
            // views can be empty.
            const std::vector<std::string_view> views(cue.begin(), cue.end());
            finder.findIn(first, views, marks);
            for (std::size_t i = 0; i < marks.size(); ++i) {
                // An upper bound is all that can be asked: a mark may belong to a line of an
                // earlier cue, so its line can be less than first.
                ASSERT_LT(marks[i].line, first + cue.size());
                ASSERT_FALSE(marks[i].marks.empty());
                if (i > 0) {
                    // Lines must not go back, nor offsets within a line; two entries at one place
                    // are allowed. With this order the marks can be put in while going through the
                    // text once.
                    ASSERT_TRUE(marks[i - 1].line < marks[i].line ||
                                (marks[i - 1].line == marks[i].line &&
                                 marks[i - 1].offset <= marks[i].offset));
                }
            }
            first += cue.size();
        }
        // The same cues now go through the whole pass, twice. The first result already has its
        // lines trimmed and its marks added, so the second run must change nothing; comparing with
        // cues instead would fail wherever a mark was due.
        const Cues once = WithMarks(cues);
        EXPECT_EQ(WithMarks(once), once) << testing::PrintToString(cues);
    }
}

} // namespace
} // namespace timing
