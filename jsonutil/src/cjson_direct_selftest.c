/* Maps the sample record to text and back, one record and an array of three,
 * printing each step. */
#include "cjson_direct_sample.h"
#include "vkos/vkos_console.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

void cjson_direct_selftest(void)
{
    DirectSample sample;
    direct_sample_fill(&sample);

    char *text = cjson_object2string(kDirectSampleInfo, &sample);
    vkos_console_printf(1, "%d: out: \n%s\n", __LINE__, text != NULL ? text : "");

    DirectSample second;
    /* With the record zeroed first, the text pointers are null until the mapper sets them, so
       cjson_free_object below meets no stray address. */
    memset(&second, 0, sizeof second);
    cjson_string2object(kDirectSampleInfo, text, &second);
    vkos_console_printf(1, "%s: %d\n", __FILE__, __LINE__);
    /* second is written out again after this free, so its text members have to be the record's own
       copies and not point into text. */
    free(text);
    vkos_console_printf(1, "%s: %d\n", __FILE__, __LINE__);

    text = cjson_object2string(kDirectSampleInfo, &second);
    vkos_console_printf(1, "%d: out: \n%s\n", __LINE__, text != NULL ? text : "");
    free(text);
    cjson_free_object(kDirectSampleInfo, &second);

    DirectSample three[3];
    /* The copies share sample's pointers to literals, so three is not handed to
       cjson_free_object_array, unlike back. */
    for (int i = 0; i < 3; ++i)
        memcpy(&three[i], &sample, sizeof sample);
    text = cjson_object2string_array(kDirectSampleInfo, three, 3);
    vkos_console_printf(1, "array out: \n%s\n", text != NULL ? text : "");

    DirectSample back[3];
    memset(back, 0, sizeof back);
    /* Receives the number of records read, which bounds the release of their text below. */
    int count = 0;
    cjson_string2object_array(kDirectSampleInfo, text, back, 3, &count);
    free(text);
    text = cjson_object2string_array(kDirectSampleInfo, back, 3);
    vkos_console_printf(1, "array out: \n%s\n", text != NULL ? text : "");
    cjson_free_object_array(kDirectSampleInfo, back, count);
    free(text);
}
